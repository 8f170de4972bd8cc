/*
 * Checks how the words of a command line become settings, a verdict and an error text, and how
 * that result is answered on the two output streams. Parse builds an argv from literals and hands
 * it to the parser with a set of method keys; most tests walk a table of such lines and compare
 * what comes back. The keys are an input, so one test passes another set and expects the message
 * and the usage to follow it. The last test goes a step further and captures what is printed and
 * the exit code returned for each verdict.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using demo::CommandLineVerdict;
using demo::ParsedCommandLine;
using demo::Settings;

// Methods on F1 to F5 and F8, as the parser is handed them.
const demo::MethodKeys kMethodKeys = {1, 2, 3, 4, 5, 8};

ParsedCommandLine Parse(std::initializer_list<const char*> args,
                        const demo::MethodKeys& methods = kMethodKeys) {
  // The program's name takes the argv[0] place, so the case's own words start at index 1.
  std::vector<std::string> words = {"alphablend"};
  words.insert(words.end(), args.begin(), args.end());
  // Pointers are taken after words has its final size, since growing the vector could move the
  // strings and leave them dangling. The strings end with this call, while the tests read the
  // result afterwards.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  // The closing null is in argv but not in the count, as for main: two arguments give a count of 3
  // and four pointers.
  argv.push_back(nullptr);
  return demo::ParseCommandLine(static_cast<int>(words.size()), argv.data(), methods);
}

// A word after --pictures is its value even when it looks like an option, so "--pictures --help"
// runs with a folder named --help. Of a repeated option the last one counts: 1 then 2 seconds
// gives 2.
TEST(CommandLineTest, OptionsGiveTheirSettings) {
  // Starts from default Settings and applies the change, so a case states what its options alter
  // and the comparison also expects the rest at its defaults.
  auto with = [](auto change) {
    Settings s;
    change(s);
    return s;
  };
  struct Case {
    // The array behind each list lives as long as cases because it is initialised in place; a Case
    // copied out would not keep it alive.
    std::initializer_list<const char*> args;
    Settings expected;
  } cases[] = {
      {{}, Settings{}},
      {{"--no-vsync"}, with([](Settings& s) { s.host.vsync = false; })},
      {{"--benchmark"}, with([](Settings& s) { s.run.benchmarkSeconds = 5; })},
      {{"--benchmark=2", "--no-vsync"},
       with([](Settings& s) { s.run.benchmarkSeconds = 2, s.host.vsync = false; })},
      {{"--pictures", "/usr/share/alphablend"},
       with([](Settings& s) { s.pictures = "/usr/share/alphablend"; })},
      {{"--pictures=my pictures"}, with([](Settings& s) { s.pictures = "my pictures"; })},
      {{"--pictures", "--window"}, with([](Settings& s) { s.pictures = "--window"; })},
      {{"--pictures", "--help"}, with([](Settings& s) { s.pictures = "--help"; })},
      {{"--window"}, with([](Settings& s) { s.host.window = true; })},
      {{"--window=1024x768"},
       with([](Settings& s) { s.host.window = true, s.host.windowWidth = 1024, s.host.windowHeight = 768; })},
      {{"--method", "3"}, with([](Settings& s) { s.run.method = 3; })},
      {{"--method=8", "--seconds", "10"}, with([](Settings& s) { s.run.method = 8, s.run.seconds = 10; })},
      {{"--seconds=1", "--seconds=2"}, with([](Settings& s) { s.run.seconds = 2; })},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine parsed = Parse(c.args);
    std::string shown;
    for (const char* arg : c.args) shown += std::string(arg) + " ";
    EXPECT_EQ(parsed.verdict, CommandLineVerdict::Run) << shown << parsed.error;
    EXPECT_EQ(parsed.settings, c.expected) << shown;
  }
}

// A help option wins wherever it stands, even after a wrong word, while --version does not excuse
// a later one. Otherwise the first wrong word is reported: "--method 6 --bogus" complains of the
// method. Optional values need the equals sign, so in "--benchmark 3" the 3 is a stray argument.
// The twenty-digit number of seconds is beyond 64 bits and must be refused, not wrapped.
TEST(CommandLineTest, HelpVersionAndWrongLinesAreTold) {
  struct Case {
    std::initializer_list<const char*> args;
    CommandLineVerdict verdict;
    const char* error;  // a part of the error line, for Wrong
  } cases[] = {
      {{"--help"}, CommandLineVerdict::Help, ""},
      {{"-h", "--bogus"}, CommandLineVerdict::Help, ""},
      {{"--version"}, CommandLineVerdict::Version, ""},
      {{"--method", "2", "--help"}, CommandLineVerdict::Help, ""},
      {{"--bogus", "--help"}, CommandLineVerdict::Help, ""},
      {{"--method", "6", "--window=0x0", "-h"}, CommandLineVerdict::Help, ""},
      {{"--version", "--help"}, CommandLineVerdict::Help, ""},
      {{"--version", "--bogus"}, CommandLineVerdict::Wrong, "unknown option: --bogus"},
      {{"--bogus", "--method", "6"}, CommandLineVerdict::Wrong, "unknown option: --bogus"},
      {{"--method", "6", "--bogus"}, CommandLineVerdict::Wrong, "--method takes"},
      {{"--vers"}, CommandLineVerdict::Wrong, "unknown option: --vers"},
      {{"-x"}, CommandLineVerdict::Wrong, "unknown option: -x"},
      {{"--"}, CommandLineVerdict::Wrong, "unknown option: --"},
      {{"logo.bmp"}, CommandLineVerdict::Wrong, "unexpected argument: logo.bmp"},
      {{"--help=yes"}, CommandLineVerdict::Wrong, "--help takes no value"},
      {{"--no-vsync=1"}, CommandLineVerdict::Wrong, "--no-vsync takes no value"},
      {{"--pictures"}, CommandLineVerdict::Wrong, "--pictures needs a value"},
      {{"--pictures="}, CommandLineVerdict::Wrong, "--pictures needs a folder"},
      {{"--method"}, CommandLineVerdict::Wrong, "--method needs a value"},
      {{"--method", "6"}, CommandLineVerdict::Wrong, "--method takes 1 to 5 or 8"},
      {{"--method", "0"}, CommandLineVerdict::Wrong, "--method takes 1 to 5 or 8"},
      {{"--method", "9"}, CommandLineVerdict::Wrong, "--method takes 1 to 5 or 8"},
      {{"--method", "3x"}, CommandLineVerdict::Wrong, "--method takes 1 to 5 or 8"},
      {{"--method", "-3"}, CommandLineVerdict::Wrong, "--method takes 1 to 5 or 8"},
      {{"--seconds", "0"}, CommandLineVerdict::Wrong, "--seconds takes a number"},
      {{"--seconds", "99999999999999999999"}, CommandLineVerdict::Wrong, "--seconds takes a number"},
      {{"--seconds", " 5"}, CommandLineVerdict::Wrong, "--seconds takes a number"},
      {{"--benchmark", "3"}, CommandLineVerdict::Wrong, "unexpected argument: 3"},
      {{"--benchmark=0"}, CommandLineVerdict::Wrong, "--benchmark takes a number of seconds"},
      {{"--benchmark=", "--no-vsync"}, CommandLineVerdict::Wrong, "--benchmark takes a number of seconds"},
      {{"--window=640"}, CommandLineVerdict::Wrong, "--window takes a size"},
      {{"--window=0x480"}, CommandLineVerdict::Wrong, "--window takes a size"},
      {{"--window=640x480x2"}, CommandLineVerdict::Wrong, "--window takes a size"},
      {{"--window=20000x480"}, CommandLineVerdict::Wrong, "--window takes a size"},
      {{"--window", "800x600"}, CommandLineVerdict::Wrong, "unexpected argument: 800x600"},
      {{"--benchmark", "--method", "3"}, CommandLineVerdict::Wrong, "--benchmark runs every method"},
      {{"--seconds", "4", "--benchmark=1"}, CommandLineVerdict::Wrong, "--benchmark runs every method"},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine parsed = Parse(c.args);
    std::string shown;
    for (const char* arg : c.args) shown += std::string(arg) + " ";
    EXPECT_EQ(parsed.verdict, c.verdict) << shown << parsed.error;
    // An empty expected part is found in every string, so this line tests nothing for Help and
    // Version; the check below covers them.
    EXPECT_NE(parsed.error.find(c.error), std::string::npos) << shown << ": " << parsed.error;
    if (c.verdict != CommandLineVerdict::Wrong) {
      EXPECT_EQ(parsed.error, "") << shown;
    }
  }
}

// --method takes the keys of the methods it is handed, and the message and the usage name
// them: runs of three or more as a range, the others one by one.
TEST(CommandLineTest, MethodTakesTheKeysOfTheMethodsHandedIn) {
  // 2, 3, 4 make a range, while 9 and 10 are a run of two and stay separate. The refused keys
  // below lie before the range, just after it, in the gap between 7 and 9, and past the end.
  const demo::MethodKeys methods = {2, 3, 4, 7, 9, 10};
  EXPECT_EQ(Parse({"--method", "7"}, methods).settings.run.method, 7);
  EXPECT_EQ(Parse({"--method", "10"}, methods).settings.run.method, 10);
  for (const char* wrong : {"1", "5", "8", "11"}) {
    const ParsedCommandLine parsed = Parse({"--method", wrong}, methods);
    EXPECT_EQ(parsed.verdict, CommandLineVerdict::Wrong) << wrong;
    // The whole message is compared: the option is quoted with an equals sign although it was
    // given as two words.
    EXPECT_EQ(parsed.error, std::string("--method takes 2 to 4, 7, 9 or 10: --method=") + wrong);
  }
  const std::string usage = demo::CommandLineUsage(methods);
  // The usage puts a comma before "or", which the error message above does not.
  EXPECT_NE(usage.find("start in method N (2 to 4, 7, 9, or 10), as if F<N> were pressed\n"),
            std::string::npos)
      << usage;
  EXPECT_NE(usage.find("Keys: F2 to F4, F7, F9 and F10 pick the method"), std::string::npos) << usage;
}

// An exit code of -1 with nothing printed means the program should go on and run.
TEST(CommandLineTest, EachVerdictIsAnsweredOnItsStreamWithItsExitCode) {
  struct Case {
    std::initializer_list<const char*> args;
    int exitCode;
    std::string out, err;
  } cases[] = {
      {{}, -1, "", ""},
      {{"--help"}, 0, demo::CommandLineUsage(kMethodKeys), ""},
      {{"--version"}, 0, "alphablend 1.0.0\n", ""},
      {{"--bogus"}, 2, "", "alphablend: unknown option: --bogus\n" + demo::CommandLineUsage(kMethodKeys)},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int exitCode = demo::AnswerCommandLine(Parse(c.args), kMethodKeys);
    // Both captures end before the expectations, so that a failure's own report is not swallowed
    // by them. Capturing both streams also catches text sent to the wrong one.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(exitCode, c.exitCode);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(err, c.err);
  }
  // Searching backwards from position 0 can match at the very start alone, which makes this a
  // prefix test. The table takes its expected usage from the same function, so it would not notice
  // a changed first line.
  EXPECT_EQ(demo::CommandLineUsage(kMethodKeys).rfind("Usage: alphablend [OPTION]...\n", 0), 0u);
}

}  // namespace
