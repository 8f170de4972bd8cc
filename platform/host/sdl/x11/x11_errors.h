// X protocol errors are the host's to handle: Xlib's default handler ends the process
// (exit code 1) at the first one. An error that names the program's own window as gone
// (BadWindow, BadDrawable), or the window's DestroyNotify, means another program destroyed
// it (xdotool windowclose, say); so does one naming the message box's window: the process then ends at once
// with one line saying so and exit code 0, as if the window were closed. It does not wait for SDL to return:
// SDL's X11 driver may go on with the window gone for ever (asking after its attributes again and again under
// a window manager), and an OpenGL driver drawing on it goes on with sizes the server never gave and crashes.
// Any other error is written once, as one line, and the program goes on.
//
// Errors come from SDL's Xlib connection (the handler below, for every Xlib display of
// the process) and from the host's own xcb connections, which pass theirs here; the
// latter may run on a thread of their own.
#pragma once

#include <cstdint>

struct SDL_SysWMmsg;
struct SDL_Window;

namespace platform {

// Installs the Xlib error handler; call before SDL's video starts, so that SDL, which
// puts a handler of its own in front, passes every error on to it.
void HandleXErrors();
// The window is the program's own (nothing for a window not on X11); its loss ends the
// process where it is noticed.
void WatchOwnXWindow(SDL_Window* window);
// The host destroys the window itself: errors naming it are no news from now on.
void ClosingOwnXWindow();
// The same for a message box's window while it is up: its loss too ends the process, with
// a line naming the box.
void WatchXBoxWindow(SDL_Window* box);
void ClosingXBoxWindow();
// An X error seen on a connection of our own: its code, the resource it names and the
// request that caused it.
void NoteXError(unsigned code, std::uint32_t resource, unsigned major, unsigned minor);
// The same on a connection that asks after other programs' windows, which may be gone by
// then: only the loss of the program's own window counts. True when it was that.
bool NoteOwnXWindowLoss(unsigned code, std::uint32_t resource);
// An X event SDL read (an SDL_SYSWMEVENT's message): a DestroyNotify may tell of the window's end.
void NoteXEvent(const SDL_SysWMmsg& message);

}  // namespace platform
