// The process entry: reads the command line (its --method from the program's method
// table) into the demo's settings, hands each part to where it acts (the SDL2 host, the
// stand-in's files folder, the program's run) and runs the program.
#include <filesystem>
#include <string>
#include <system_error>

#include "app/app.h"
#include "app/command_line.h"
#include "platform/api/kernel.h"
#include "platform/api/run_settings.h"
#include "platform/api/window.h"
#include "platform/host/sdl/process/closing_signals.h"
#include "platform/host/sdl/process/helper_programs.h"
#include "platform/host/sdl/sdl_host.h"

namespace {

// A path as a shell reads it back: in single quotes unless it holds only plain characters.
std::string Quoted(const std::string& path) {
  if (path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+") ==
      std::string::npos)
    return path;
  std::string quoted = "'";
  for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Where an installed demo keeps its own pictures: the same place relative to the program
// as at installation, so a copy installed anywhere finds its own. Empty where the
// program's folder cannot be told.
std::string InstalledPictures() {
  const std::string folder = platform::ExecutableFolder();
  if (folder.empty()) return "";
  return (std::filesystem::path(folder) / ALPHABLEND_PICTURES_FROM_PROGRAM).lexically_normal().string();
}

// The installed pictures named for a user whose folder lacks a picture; empty where they
// are not there, or are the folder being read.
std::string InstalledPicturesHint(const std::string& pictures) {
  std::error_code unknown;
  if (pictures.empty() ||
      !std::filesystem::is_regular_file(std::filesystem::path(pictures) / "qz_logo.bmp", unknown) ||
      std::filesystem::equivalent(pictures, platform::FilesFolder(), unknown))
    return "";
  return "the demo's own pictures are in " + pictures + ": alphablend --pictures " + Quoted(pictures);
}

// The methods' function keys, from the program's table, for the command line.
demo::MethodKeys MethodKeys() {
  demo::MethodKeys keys;
  for (int i = 0; i < kMethodCount; ++i) keys.push_back(kMethods[i].Number());
  return keys;
}

}  // namespace

int main(int argc, char* argv[]) {
  platform::CatchClosingSignals();
  platform::CloseHelperProgramDoors();
  const demo::MethodKeys methods = MethodKeys();
  const demo::ParsedCommandLine parsed = demo::ParseCommandLine(argc, argv, methods);
  if (const int exitCode = demo::AnswerCommandLine(parsed, methods); exitCode >= 0) return exitCode;
  const demo::Settings& settings = parsed.settings;
  platform::SetFilesFolder(settings.pictures);
  const std::string pictures = InstalledPictures();
  platform::SetInstalledFilesFolder(pictures);
  platform::SetMissingFileHint(InstalledPicturesHint(pictures));
  platform::SdlHost host(settings.host);
  platform::SetHost(&host);
  platform::SetRunSettings(settings.run);
  char commandLine[] = "";
  const int result = WinMain(GetModuleHandle(nullptr), nullptr, commandLine, SW_SHOWNORMAL);
  platform::SetHost(nullptr);
  return result;
}
