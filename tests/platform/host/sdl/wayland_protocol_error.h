// Makes the compositor end a window's Wayland connection with a protocol error. Apart from
// the platform's headers, whose Window and Cursor the X11 headers SDL_syswm.h brings clash with.
#pragma once

struct SDL_Window;

namespace testing_support {

// Sends the window's surface a buffer scale of 0, which the compositor refuses; false when
// the window is not on Wayland.
bool CauseWaylandProtocolError(SDL_Window* window);

}  // namespace testing_support
