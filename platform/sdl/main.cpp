// The process entry: puts the program on the SDL2 host and runs it.
#include "platform/kernel.h"
#include "platform/sdl/sdl_host.h"
#include "platform/window.h"

int main() {
  platform::SdlHost host;
  platform::SetHost(&host);
  char commandLine[] = "";
  const int result = WinMain(GetModuleHandle(nullptr), nullptr, commandLine, SW_SHOWNORMAL);
  platform::SetHost(nullptr);
  return result;
}
