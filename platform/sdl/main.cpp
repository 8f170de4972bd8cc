// The process entry: reads the command line, puts the program on the SDL2 host and runs it.
#include "platform/kernel.h"
#include "platform/sdl/command_line.h"
#include "platform/sdl/sdl_host.h"
#include "platform/window.h"

int main(int argc, char* argv[]) {
  const platform::ParsedCommandLine parsed = platform::ParseCommandLine(argc, argv);
  if (const int exitCode = platform::AnswerCommandLine(parsed); exitCode >= 0) return exitCode;
  platform::SdlHost host;
  platform::SetHost(&host);
  char commandLine[] = "";
  const int result = WinMain(GetModuleHandle(nullptr), nullptr, commandLine, SW_SHOWNORMAL);
  platform::SetHost(nullptr);
  return result;
}
