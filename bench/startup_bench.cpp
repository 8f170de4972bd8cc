// How soon the demo shows its first frame and how soon it is gone after Escape, beside the
// least SDL program that shows one (minimal_sdl.cpp), on the X server DISPLAY names: bare,
// and under openbox where it is installed. Start-up runs from the exec to the first frame on
// the screen (the pixel at the screen's centre no longer what it was before the start), the
// end from an Escape pressed through XTest to the process's end. Each benchmark starts the
// two programs 10 times each, in turn, and reports the medians and the demo's figure as a
// ratio to the least program's; its time is the demo's start-up median. The variable
// ALPHABLEND_BENCH_DEMO names another build of the demo to measure instead.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/command_line.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 10;

Display* display = nullptr;

unsigned long CentrePixel() {
  const int screen = DefaultScreen(display);
  XImage* image = XGetImage(display, RootWindow(display, screen), DisplayWidth(display, screen) / 2,
                            DisplayHeight(display, screen) / 2, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return pixel;
}

pid_t Start(const std::vector<std::string>& command) {
  std::vector<char*> arguments;
  for (const std::string& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
  arguments.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int failed = posix_spawnp(&child, arguments[0], &files, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  return failed ? -1 : child;
}

bool Running(pid_t child) {
  return waitpid(child, nullptr, WNOHANG) == 0;
}

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Run {
  double startMs = -1, exitMs = -1;
};

// One start of the program: to its first frame, then (after it has drawn for a moment and
// its window has the keyboard) from Escape to its end.
Run Measure(const std::string& program) {
  Run run;
  XSync(display, False);
  const unsigned long before = CentrePixel();
  const Clock::time_point started = Clock::now();
  const pid_t child = Start({program});
  if (child < 0) return run;
  // A window mapped with a black background is not yet a frame.
  for (unsigned long pixel = before; (pixel == before || pixel == 0) && Running(child); pixel = CentrePixel())
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  run.startMs = Milliseconds(Clock::now() - started);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
  const Clock::time_point pressed = Clock::now();
  XTestFakeKeyEvent(display, escape, True, 0);
  XFlush(display);
  int status = 0;
  const Clock::time_point giveUp = pressed + std::chrono::seconds(5);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (Clock::now() > giveUp) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (Clock::now() <= giveUp) run.exitMs = Milliseconds(Clock::now() - pressed);
  XTestFakeKeyEvent(display, escape, False, 0);
  XSync(display, False);
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : (values[(values.size() - 1) / 2] + values[values.size() / 2]) / 2;
}

// openbox on the display while one lives; Running() false when it did not come up.
class WindowManager {
 public:
  WindowManager() : pid_(Start({"openbox"})) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
    while (pid_ > 0 && !up_ && Clock::now() < giveUp) {
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                         &count, &after, &data);
      up_ = count == 1;
      if (data) XFree(data);
      if (!up_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // its own windows settled
  }
  ~WindowManager() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool Running() const { return up_; }

 private:
  pid_t pid_;
  bool up_ = false;
};

void StartAndEnd(benchmark::State& state, bool managed) {
  const char* other = std::getenv("ALPHABLEND_BENCH_DEMO");
  const std::string demoProgram = other && *other ? other : BENCH_DEMO;
  WindowManager* manager = managed ? new WindowManager : nullptr;
  if (manager && !manager->Running()) {
    delete manager;
    state.SkipWithError("openbox did not start");
    return;
  }
  for (auto _ : state) {
    std::vector<double> demoStart, demoExit, leastStart, leastExit;
    for (int i = 0; i < kRuns; ++i) {
      const Run demo = Measure(demoProgram);
      const Run least = Measure(BENCH_MINIMAL);
      if (demo.startMs < 0 || demo.exitMs < 0 || least.startMs < 0 || least.exitMs < 0) {
        state.SkipWithError("a program did not start or did not end at Escape");
        break;
      }
      demoStart.push_back(demo.startMs);
      demoExit.push_back(demo.exitMs);
      leastStart.push_back(least.startMs);
      leastExit.push_back(least.exitMs);
    }
    const double start = Median(demoStart), leastStartMs = Median(leastStart);
    const double end = Median(demoExit), leastExitMs = Median(leastExit);
    state.SetIterationTime(start / 1000);
    state.counters["start_ms"] = start;
    state.counters["least_start_ms"] = leastStartMs;
    state.counters["start_x_least"] = start / leastStartMs;
    state.counters["exit_ms"] = end;
    state.counters["least_exit_ms"] = leastExitMs;
    state.counters["exit_x_least"] = end / leastExitMs;
  }
  delete manager;
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::StartInBitmapFolder(&argc, argv)) return 1;
  display = XOpenDisplay(nullptr);
  int event = 0, error = 0, major = 0, minor = 0;
  if (!display || !XTestQueryExtension(display, &event, &error, &major, &minor)) {
    std::fprintf(stderr, "startup_bench: needs an X display with the XTest extension\n");
    return 1;
  }
  const std::string size =
      std::to_string(DisplayWidth(display, 0)) + "x" + std::to_string(DisplayHeight(display, 0));
  benchmark::RegisterBenchmark(("startup/bare/" + size).c_str(), StartAndEnd, false)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("startup/openbox/" + size).c_str(), StartAndEnd, true)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  XCloseDisplay(display);
  return 0;
}
