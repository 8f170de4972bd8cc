// Where a window on X11 grows, the X server fills the new part with the window's background
// until the next frame reaches it. SDL's windows have none, so what is behind shows there
// (a window manager's frame: white under openbox); the host's window is given black, the
// colour of the bars beside the picture, and keeps what it showed where it showed it.
#pragma once

struct SDL_Window;

namespace platform {

// Does nothing for a window not on X11.
void GiveBlackBackground(SDL_Window* window);

}  // namespace platform
