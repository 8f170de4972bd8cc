// The host's message box (message_window.h), shown so that SIGTERM, SIGINT, SIGHUP and
// SIGQUIT while it is up close it and the process goes on, rather than ending with the signal's status: SDL's
// own handlers, which turn TERM and INT into a quit event at every other moment, are gone while video is
// down, and nothing reads events while a box waits. The box runs in a child process with a process group of
// its own and video of its own, which a signal ends; the child ends that group too when this process dies.
// Where no child can be made, or this process's video is up (a child would share its display connection), the
// box is shown in this process and a signal ends the process with exit code 0. A signal the process was
// started with ignored (nohup) stays ignored, in the box's child too.
#pragma once

namespace platform {

// Shows the box and waits until it is closed; true when a signal closed it.
bool ShowModalBox(const char* caption, const char* text, bool inThisProcess);

}  // namespace platform
