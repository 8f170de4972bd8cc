// The demo's command line, read by the process entry: one settings value, whose parts go
// where they act before the program starts.
#pragma once

#include <string>
#include <vector>

#include "platform/api/run_settings.h"
#include "platform/host/sdl/sdl_host_options.h"

namespace demo {

struct Settings {
  // The SDL2 host's: --window[=WxH] (a window instead of the whole screen), --no-vsync.
  platform::SdlHostOptions host;
  // --pictures DIR: the folder the stand-in reads the two pictures from; empty: the current one.
  std::string pictures;
  // The program's run: --method N (F<N> pressed at start), --seconds N (the end by itself),
  // --benchmark[=SECONDS] (each method in turn for that long).
  platform::RunSettings run;

  bool operator==(const Settings&) const = default;
};

enum class CommandLineVerdict {
  Run,      // start the demo with the options
  Help,     // print the usage on standard output, exit 0
  Version,  // print the version on standard output, exit 0
  Wrong,    // print the error and the usage on standard error, exit 2
};

struct ParsedCommandLine {
  CommandLineVerdict verdict = CommandLineVerdict::Run;
  Settings settings;
  std::string error;  // for Wrong: one line, without the program's name or a newline
};

// The function keys of the program's blend methods, by number (3 for F3), in their order:
// what --method takes and what the usage names. The process entry hands them over from
// the program's method table.
using MethodKeys = std::vector<int>;

// Reads argv[1 .. argc-1]; writes nothing and keeps no state between calls. -h or --help
// anywhere on the line asks for the help whatever else the line holds; otherwise the
// first wrong argument makes the line Wrong, and --version asks for the version.
ParsedCommandLine ParseCommandLine(int argc, char* const argv[], const MethodKeys& methods);

// The usage text, lines ending in newlines.
std::string CommandLineUsage(const MethodKeys& methods);

// "alphablend 1.0.0": the program's name and the project's version.
std::string ProgramVersion();

// What the process entry does with a verdict other than Run: prints what it says and
// returns the exit code (0 or 2). For Run it prints nothing and returns -1.
int AnswerCommandLine(const ParsedCommandLine& parsed, const MethodKeys& methods);

}  // namespace demo
