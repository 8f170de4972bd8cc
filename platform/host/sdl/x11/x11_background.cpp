/*
 * Sets two attributes on SDL's X11 window, over SDL's own connection, which the server itself
 * applies at later resizes.
 */
#include "platform/host/sdl/x11/x11_background.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace platform {

void GiveBlackBackground(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL fails the query below unless the version is filled in first.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  XSetWindowAttributes attributes = {};
  attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
  attributes.bit_gravity = NorthWestGravity;  // the part shown before keeps its picture
  XChangeWindowAttributes(display, info.info.x11.window, CWBackPixel | CWBitGravity, &attributes);
  // Xlib may otherwise keep the request in its buffer past the next resize.
  XFlush(display);
}

}  // namespace platform
