// A look at the Wayland compositor before SDL's video starts on it. SDL 2's Wayland driver
// crashes in its start-up where the compositor offers no seat (weston's headless backend:
// its text input is set up for a seat that is not there), and shows nothing where it
// offers no output; the host then leaves Wayland out and uses X11 where DISPLAY is set.
#pragma once

namespace platform {

// What the compositor WAYLAND_DISPLAY names lacks ("no output", "no seat"), or nullptr
// when it has both or cannot be reached (SDL then says why itself).
const char* WaylandCompositorLack();

}  // namespace platform
