// A look at the Wayland compositor before SDL's video starts on it. SDL 2's Wayland driver
// crashes in its start-up where the compositor offers no seat (weston's headless backend:
// its text input is set up for a seat that is not there), and shows nothing where it
// offers no output; the host then leaves Wayland out and uses X11 where DISPLAY is set.
//
// A window's keyboard focus on Wayland also goes when its seat's last keyboard goes (a
// virtual keyboard, such as wtype's, ends): then no other window has it either.
#pragma once

struct SDL_Window;

namespace platform {

// What the compositor WAYLAND_DISPLAY names lacks ("no output", "no seat"), or nullptr
// when it has both or cannot be reached (SDL then says why itself).
const char* WaylandCompositorLack();

// Whether a seat of the window's Wayland compositor has a keyboard; true for a window not
// on Wayland.
bool SeatHasKeyboard(SDL_Window* window);

}  // namespace platform
