// The least SDL program that shows a picture, the yardstick of startup_bench: a borderless
// window at the desktop's place and size, one grey frame through its window surface, and
// the end at Escape or when the window is closed.
#include <SDL.h>

int main(int, char**) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Rect desktop;
  if (SDL_GetDisplayBounds(0, &desktop) != 0) desktop = {0, 0, 640, 480};
  SDL_Window* window =
      SDL_CreateWindow("minimal", desktop.x, desktop.y, desktop.w, desktop.h, SDL_WINDOW_BORDERLESS);
  SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!surface) return 1;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x80, 0x80, 0x80));
  SDL_UpdateWindowSurface(window);
  SDL_Event event;
  while (SDL_WaitEvent(&event)) {
    if (event.type == SDL_QUIT || (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)) break;
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
