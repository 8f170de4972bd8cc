// SDL's message box, shown so that SIGTERM, SIGINT, SIGHUP and SIGQUIT while it is up
// close it and the process goes on, rather than ending with the signal's status: SDL's own
// handlers, which turn TERM and INT into a quit event at every other moment, are gone while
// video is down, and nothing reads events while a box waits. The box runs in a child
// process with a process group of its own, which a signal ends (with the box process SDL
// may start from it); the child ends that group too when this process dies. Where no child
// can be made, the box is shown in this process and a signal ends the process with exit
// code 0.
#pragma once

#include <SDL_messagebox.h>

#include <functional>

namespace platform {

// Shows the box and waits until it is closed; true when a signal closed it. `shown` is
// called in this process as the box is shown, once its child exists (this process is then
// free to start threads).
bool ShowModalBox(const SDL_MessageBoxData& box, const std::function<void()>& shown);

}  // namespace platform
