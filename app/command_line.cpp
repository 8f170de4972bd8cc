/*
 * Turns the argument list into one settings value and a verdict, then answers the verdicts that
 * end the program before it starts. Each argument goes through Read, which splits off the name and
 * value by the option table, and then Apply, which checks the value and stores it. Errors travel
 * back as optional strings, where nothing means success. The method numbers come in from the
 * caller, so the check, the error text and the usage all follow the same list.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace demo {
namespace {

enum class Value { None, Required, Optional };  // Optional: only as --name=value

struct Option {
  std::string_view name;
  Value value;
};

// The names Read accepts after the two dashes, matched whole. Apart from help and version, which
// Read handles itself, each name needs its branch in Apply: without one the option would be
// accepted and do nothing.
constexpr Option kOptions[] = {
    {"help", Value::None},          {"version", Value::None},      {"no-vsync", Value::None},
    {"benchmark", Value::Optional}, {"pictures", Value::Required}, {"window", Value::Optional},
    {"method", Value::Required},    {"seconds", Value::Required},
};

// The usage text spells this number out, so the two change together.
constexpr int kBenchmarkDefaultSeconds = 5;
// 1,000,000 seconds are 1,000,000,000 milliseconds, below the 4,294,967,296 at which 32 bits wrap.
constexpr long kMostSeconds = 1000000;  // its milliseconds still fit the 32-bit clock
// Written out as 16384 in the --window error too.
constexpr long kLargestWindowSide = 16384;

// A whole decimal number from low to high, or nothing.
std::optional<int> NumberIn(std::string_view text, long low, long high) {
  // strtol needs a terminating null, which a view into the middle of an argument need not have.
  const std::string digits(text);
  // strtol itself would skip leading blanks and take a sign; asking for a digit first refuses " 5"
  // and "+5".
  if (digits.empty() || digits[0] < '0' || digits[0] > '9') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long n = std::strtol(digits.c_str(), &end, 10);
  // errno catches a number too big for long, and the end pointer catches trailing text as in "5s".
  // The range test comes before the narrowing to int.
  if (errno != 0 || *end != '\0' || n < low || n > high) return std::nullopt;
  return static_cast<int>(n);
}

// Numbers as a reader says them: a run of three or more as "1 to 5", the others one by
// one, each with the prefix, joined by ", " and the last by `last`: "F1 to F5 and F8".
std::string Spoken(const MethodKeys& numbers, const std::string& prefix, const std::string& last) {
  std::vector<std::string> parts;
  // For 1, 2, 3, 4, 5, 8 the first pass stops with end at 5 and adds one part for the run; the
  // second adds 8 alone. A run of two stays two parts.
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t end = i + 1;
    while (end < numbers.size() && numbers[end] == numbers[end - 1] + 1) ++end;
    if (end - i >= 3) {
      parts.push_back(prefix + std::to_string(numbers[i]) + " to " + prefix +
                      std::to_string(numbers[end - 1]));
    } else {
      for (std::size_t j = i; j < end; ++j) parts.push_back(prefix + std::to_string(numbers[j]));
    }
    i = end;
  }
  std::string spoken;
  for (std::size_t i = 0; i < parts.size(); ++i)
    spoken += (i == 0 ? "" : i + 1 == parts.size() ? last : ", ") + parts[i];
  return spoken;
}

// Applies one option other than --help and --version with its value (empty when none was
// given); an error line or nothing.
std::optional<std::string> Apply(std::string_view name, std::optional<std::string_view> value,
                                 const MethodKeys& methods, Settings& settings) {
  // Errors show the option in its = form, however it was typed: "--method 9" is reported as
  // "--method=9".
  std::string shown = "--";
  shown.append(name);
  if (value) shown.append("=").append(*value);
  if (name == "no-vsync") {
    settings.host.vsync = false;
  } else if (name == "benchmark") {
    // A bare --benchmark gets the default, while "--benchmark=" has an empty value, which NumberIn
    // refuses.
    const auto n = value ? NumberIn(*value, 1, kMostSeconds) : kBenchmarkDefaultSeconds;
    if (!n)
      return "--benchmark takes a number of seconds from 1 to " + std::to_string(kMostSeconds) + ": " + shown;
    settings.run.benchmarkSeconds = *n;
  } else if (name == "pictures") {
    // Read has made sure that an option of the Required kind has a value here. An empty folder is
    // refused because the empty string already stands for the current folder.
    if (value->empty()) return "--pictures needs a folder";
    settings.pictures = std::string(*value);
  } else if (name == "window") {
    settings.host.window = true;
    if (!value) return std::nullopt;
    // "800x600" splits at 3 into 800 and 600. The npos tests matter: npos + 1 wraps to 0, so
    // without them a plain "800" would pass as 800 by 800.
    const std::size_t x = value->find('x');
    const auto w =
        x == std::string_view::npos ? std::nullopt : NumberIn(value->substr(0, x), 1, kLargestWindowSide);
    const auto h =
        x == std::string_view::npos ? std::nullopt : NumberIn(value->substr(x + 1), 1, kLargestWindowSide);
    if (!w || !h) return "--window takes a size WIDTHxHEIGHT, each from 1 to 16384: " + shown;
    settings.host.windowWidth = *w;
    settings.host.windowHeight = *h;
  } else if (name == "method") {
    // The range only bounds the parsing; membership in the list decides, so 6 is refused when the
    // methods are 1 to 5 and 8.
    const auto n = NumberIn(*value, 1, kMostSeconds);
    if (!n || std::find(methods.begin(), methods.end(), *n) == methods.end())
      return "--method takes " + Spoken(methods, "", " or ") + ": " + shown;
    settings.run.method = *n;
  } else if (name == "seconds") {
    const auto n = NumberIn(*value, 1, kMostSeconds);
    if (!n) return "--seconds takes a number from 1 to " + std::to_string(kMostSeconds) + ": " + shown;
    settings.run.seconds = *n;
  }
  return std::nullopt;
}

// Starts from fresh settings, so options applied before an error or a --help are dropped.
ParsedCommandLine Verdict(CommandLineVerdict verdict, std::string error = "") {
  ParsedCommandLine parsed;
  parsed.verdict = verdict;
  parsed.error = std::move(error);
  return parsed;
}

// What one argument (with the next, for an option that needs a value) asks: an error
// line or nothing; i moves past what it read.
std::optional<std::string> Read(int argc, char* const argv[], int& i, const MethodKeys& methods,
                                Settings& settings, bool& help, bool& version) {
  const std::string_view arg = argv[i];
  // Tested first, as the check for two dashes below would refuse it.
  if (arg == "-h") {
    help = true;
    return std::nullopt;
  }
  if (arg.substr(0, 2) != "--" || arg == "--")
    return (arg.empty() || arg[0] != '-' ? "unexpected argument: " : "unknown option: ") + std::string(arg);
  const std::size_t equals = arg.find('=');
  // For "--window=800x600" equals is 8, giving the six characters "window". Only the first =
  // splits, so a folder name may contain others.
  const std::string_view name = arg.substr(2, equals == std::string_view::npos ? arg.npos : equals - 2);
  std::optional<std::string_view> value;
  if (equals != std::string_view::npos) value = arg.substr(equals + 1);
  const Option* option = nullptr;
  for (const Option& candidate : kOptions)
    if (candidate.name == name) option = &candidate;
  if (!option) return "unknown option: " + std::string(arg);
  if (option->value == Value::None && value)
    return "--" + std::string(name) + " takes no value: " + std::string(arg);
  // The next argument is taken as it stands, and moving i keeps the caller's loop from reading it
  // again. Optional values never come this way: in "--window 800x600" the size is refused as an
  // unexpected argument.
  if (option->value == Value::Required && !value) {
    if (i + 1 >= argc) return "--" + std::string(name) + " needs a value";
    value = std::string_view(argv[++i]);
  }
  if (name == "help") {
    help = true;
  } else if (name == "version") {
    version = true;
  } else {
    return Apply(name, value, methods, settings);
  }
  return std::nullopt;
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, char* const argv[], const MethodKeys& methods) {
  ParsedCommandLine parsed;
  bool help = false, version = false;
  std::optional<std::string> firstError;
  // Reading goes on after an error, so that a later --help is still found. A repeated option
  // overwrites the earlier value.
  for (int i = 1; i < argc; ++i) {
    auto error = Read(argc, argv, i, methods, parsed.settings, help, version);
    if (error && !firstError) firstError = std::move(error);
  }
  if (help) return Verdict(CommandLineVerdict::Help);
  if (firstError) return Verdict(CommandLineVerdict::Wrong, *firstError);
  if (version) return Verdict(CommandLineVerdict::Version);
  const platform::RunSettings& run = parsed.settings.run;
  // Checked once the whole line is read, so the order of the options does not matter. Given
  // numbers are at least 1 and so count as true.
  if (run.benchmarkSeconds && (run.method || run.seconds))
    return Verdict(
        CommandLineVerdict::Wrong,
        "--benchmark runs every method in turn and ends by itself: it takes no --method or --seconds");
  return parsed;
}

std::string CommandLineUsage(const MethodKeys& methods) {
  return "Usage: alphablend [OPTION]...\n"
         "A demonstration of software alpha blending on a 16-bit display: a logo fading in\n"
         "and out over a background, drawn with the method picked by the function keys.\n"
         "\n"
         "  --window[=WxH]    show it in a resizable window (640x480 unless given)\n"
         "                    instead of on the whole screen\n"
         "  --pictures DIR    read qz_logo.bmp and qz_bkgrnd.bmp from DIR\n"
         "                    (the current folder unless given)\n"
         "  --method N        start in method N (" +
         Spoken(methods, "", ", or ") +
         "), as if F<N> were pressed\n"
         "  --seconds N       end by itself after N seconds, as Escape would\n"
         "  --no-vsync        flip without waiting for the display's refresh\n"
         "                    (the key V turns it on and off while the demo runs)\n"
         "  --benchmark[=S]   draw with every method in turn for S seconds each (5 unless\n"
         "                    given) without waiting for the refresh, print what each\n"
         "                    cost and end\n"
         "  -h, --help        print this help and end\n"
         "  --version         print the version and end\n"
         "\n"
         "Keys: " +
         Spoken(methods, "F", " and ") +
         " pick the method, F6 and F7 the colour key, V vertical\n"
         "sync; Escape or F12 ends the demo. Exit code 0, or 2 for a wrong command line.\n";
}

std::string ProgramVersion() {
  return std::string("alphablend ") + ALPHABLEND_VERSION;
}

int AnswerCommandLine(const ParsedCommandLine& parsed, const MethodKeys& methods) {
  switch (parsed.verdict) {
    case CommandLineVerdict::Run:
      return -1;
    case CommandLineVerdict::Help:
      std::fputs(CommandLineUsage(methods).c_str(), stdout);
      return 0;
    case CommandLineVerdict::Version:
      std::printf("%s\n", ProgramVersion().c_str());
      return 0;
    case CommandLineVerdict::Wrong:
      std::fprintf(stderr, "alphablend: %s\n%s", parsed.error.c_str(), CommandLineUsage(methods).c_str());
      return 2;
  }
  // Reached only by a value outside the enum, as the switch returns for each named verdict.
  return 2;
}

}  // namespace demo
