// The demo's command line. The program itself reads none: these are the options of the
// process entry, which sets up the host with them before the program starts.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct CommandLine {
  bool vsync = true;         // off with --no-vsync: flips do not wait for the display's refresh
  int benchmarkSeconds = 0;  // --benchmark[=SECONDS]: each method in turn for that long; 0 when not asked
  std::string pictures;  // --pictures DIR: the folder the two pictures are read from; empty: the current one
  bool window = false;   // --window[=WxH]: a decorated, resizable window instead of the whole screen
  int windowWidth = 640;
  int windowHeight = 480;
  int method = 0;   // --method N: the method whose key (F<N>) is pressed at start; 0 when not given
  int seconds = 0;  // --seconds N: the demo ends by itself after N seconds; 0 when not given
};

enum class CommandLineVerdict {
  Run,      // start the demo with the options
  Help,     // print the usage on standard output, exit 0
  Version,  // print the version on standard output, exit 0
  Wrong,    // print the error and the usage on standard error, exit 2
};

struct ParsedCommandLine {
  CommandLineVerdict verdict = CommandLineVerdict::Run;
  CommandLine options;
  std::string error;  // for Wrong: one line, without the program's name or a newline
};

// The function keys of the program's blend methods, by number (3 for F3), in their order:
// what --method takes and what the usage names. The process entry hands them over from
// the program's method table.
using MethodKeys = std::vector<int>;

// Reads argv[1 .. argc-1]; writes nothing and keeps no state between calls.
ParsedCommandLine ParseCommandLine(int argc, char* const argv[], const MethodKeys& methods);

// The usage text, lines ending in newlines.
std::string CommandLineUsage(const MethodKeys& methods);

// "alphablend 1.0.0": the program's name and the project's version.
std::string ProgramVersion();

// What the process entry does with a verdict other than Run: prints what it says and
// returns the exit code (0 or 2). For Run it prints nothing and returns -1.
int AnswerCommandLine(const ParsedCommandLine& parsed, const MethodKeys& methods);

}  // namespace platform
