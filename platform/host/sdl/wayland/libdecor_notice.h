// libdecor, which SDL3 (under SDL2's name through sdl2-compat) starts on a Wayland
// compositor without server-side decorations whatever the window, prints two lines to
// standard error when it finds no decoration plugin and goes on without decorations. The
// program's window is borderless and needs none, so those two lines say nothing to a user.
#pragma once

#include <functional>

namespace platform {

// Runs the step with standard error caught in a temporary file, then writes back every
// line it caught but libdecor's two no-plugin lines. Runs it uncaught when no temporary
// file can be made.
bool WithoutLibdecorNotice(const std::function<bool()>& step);

}  // namespace platform
