// alphablend-gpu-check: whether OpenGL ES on the display runs on a GPU, asked for the demo
// in a process of its own (gpu_probe.h). Writes 1 (a GPU) or 0 on standard output. The
// display is the one SDL_VIDEODRIVER names; the demo starts it with no input and with
// standard error discarded.
#include <SDL.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/sdl/process/helper_programs.h"

namespace {

// A hidden OpenGL ES 2 window's renderer name. Mesa's software rasterisers draw on the
// processor with a thread per core, slower and many times heavier than the framebuffer's
// one-core copy, so they count as no GPU.
bool AskOpenGl() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_Window* probe = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!probe || !SDL_GL_CreateContext(probe)) return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kRendererName = 0x1F01;  // GL_RENDERER
  const char* name = getString ? reinterpret_cast<const char*>(getString(kRendererName)) : nullptr;
  return name && !SDL_strstr(name, "llvmpipe") && !SDL_strstr(name, "softpipe") &&
         !SDL_strstr(name, "swrast");
}

}  // namespace

int main() {
  platform::CloseHelperProgramDoors();
  const char answer = SDL_Init(SDL_INIT_VIDEO) == 0 && AskOpenGl() ? '1' : '0';
  ssize_t written;
  do written = write(STDOUT_FILENO, &answer, 1);
  while (written < 0 && errno == EINTR);
  // The driver and the display connection are left to the kernel and the server, which
  // also skips a leak checker's report on them.
  _exit(0);
}
