// Measures the demo's peak resident memory (getrusage's ru_maxrss) while it loads large
// pictures: the program's own pictures for reference, a 4096 x 4096 24-bit logo (a 48 MB
// file), a 4096 x 4096 run-length logo of a few bytes, such a logo and background
// together, and a 320 x 240 logo padded to 256 MiB. Each case runs in a fresh process,
// on the headless host (the program's own memory), and, given the built demo and a
// display, as the demo itself on the SDL host, ended with Escape through xdotool.
//
// Usage: peak_memory <folder with the demo's two pictures> [<demo program>]
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/api/kernel.h"
#include "platform/api/window.h"
#include "platform/host/headless/headless_host.h"
#include "tools/bmp_layout.h"
#include "tools/bmp_writer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr unsigned kHeadlessFrames = 20;
constexpr int kDemoSeconds = 3;

// A 24-bit picture with a little of everything in it.
bmp::Image Picture(int width, int height) {
  bmp::Image image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.at(x, y) = static_cast<std::uint32_t>((x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x + y) & 0xFF));
  return image;
}

bool PadTo(const fs::path& file, std::uintmax_t size) {
  std::error_code error;
  fs::resize_file(file, size, error);  // sparse: the padding takes no disk space
  return !error;
}

const fs::path kLogo = "qz_logo.bmp";
const fs::path kBackground = "qz_bkgrnd.bmp";

// One measurement: a folder holding the two pictures that `write` puts there, with the
// program's own pictures (in `own`) to copy from.
struct Case {
  const char* name;
  const char* folder;
  bool (*write)(const fs::path& folder, const fs::path& own);
};

bool Copy(const fs::path& own, const fs::path& file, const fs::path& folder) {
  std::error_code error;
  fs::copy_file(own / file, folder / file, error);
  if (error)
    std::fprintf(stderr, "peak_memory: cannot copy %s: %s\n", (own / file).c_str(), error.message().c_str());
  return !error;
}

const Case kCases[] = {
    {"the program's own pictures (320 x 240, 640 x 480)", "own",
     [](const fs::path& folder, const fs::path& own) {
       return Copy(own, kLogo, folder) && Copy(own, kBackground, folder);
     }},
    {"4096 x 4096 24-bit logo (48 MB file)", "large24",
     [](const fs::path& folder, const fs::path& own) {
       return bmp::WriteFile24(folder / kLogo, Picture(4096, 4096)) && Copy(own, kBackground, folder);
     }},
    {"4096 x 4096 run-length logo (1 KB file)", "rle-logo",
     [](const fs::path& folder, const fs::path& own) {
       return bmp::WriteBytes(folder / kLogo, bmp::EncodeBlankRunLength(4096, 4096, 0xFFFFFF)) &&
              Copy(own, kBackground, folder);
     }},
    {"4096 x 4096 run-length logo and background (1 KB each)", "rle-both",
     [](const fs::path& folder, const fs::path&) {
       return bmp::WriteBytes(folder / kLogo, bmp::EncodeBlankRunLength(4096, 4096, 0xFFFFFF)) &&
              bmp::WriteBytes(folder / kBackground, bmp::EncodeBlankRunLength(4096, 4096, 0xFFFFFF));
     }},
    {"320 x 240 logo padded to 256 MiB", "padded",
     [](const fs::path& folder, const fs::path& own) {
       return bmp::WriteFile24(folder / kLogo, Picture(320, 240)) &&
              PadTo(folder / kLogo, std::uintmax_t{256} << 20) && Copy(own, kBackground, folder);
     }},
};

// Writes every case's pictures, in a child process: a process's peak passes to the
// programs it starts (an exec keeps the peak so far), so this one must stay small.
bool WriteCases(const fs::path& root, const fs::path& own) {
  const pid_t writer = fork();
  if (writer == 0) {
    bool ok = true;
    for (const Case& c : kCases) {
      std::error_code error;
      fs::create_directories(root / c.folder, error);
      ok = ok && !error && c.write(root / c.folder, own);
    }
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  return writer > 0 && waitpid(writer, &status, 0) == writer && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the program on the headless host in the current folder for a few frames.
int RunHeadless() {
  platform::HeadlessHost host;
  host.script = [](unsigned call) {
    if (call == kHeadlessFrames) platform::DeliverKeyDown(VK_ESCAPE);
  };
  platform::SetHost(&host);
  const int code = WinMain(GetModuleHandle(nullptr), nullptr, nullptr, SW_SHOWNORMAL);
  platform::SetHost(nullptr);
  return code;
}

// Starts argv in folder; -1 when it cannot be started.
pid_t Start(const std::vector<std::string>& args, const fs::path& folder) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid = -1;
  fs::current_path(previous);
  return pid;
}

// Waits for the process; its peak resident memory in MB, or a negative value when it
// did not end with exit code 0.
double PeakMegabytes(pid_t pid) {
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

double MeasureHeadless(const char* self, const fs::path& folder) {
  return PeakMegabytes(Start({self, "--headless"}, folder));
}

// The demo runs for a few seconds, then gets Escape; a demo that does not end is killed.
double MeasureDemo(const std::string& demo, const fs::path& folder) {
  const pid_t pid = Start({demo}, folder);
  if (pid < 0) return -1;
  sleep(kDemoSeconds);
  if (std::system("xdotool key Escape") != 0) kill(pid, SIGKILL);
  for (int i = 0; i < 50; ++i) {
    int status = 0;
    rusage usage{};
    const pid_t ended = wait4(pid, &status, WNOHANG, &usage);
    if (ended == pid)
      return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? static_cast<double>(usage.ru_maxrss) / 1024.0
                                                           : -1;
    usleep(100 * 1000);
  }
  kill(pid, SIGKILL);
  PeakMegabytes(pid);
  return -1;
}

void PrintFigure(double megabytes) {
  if (megabytes < 0) {
    std::printf(" %14s", "failed");
  } else {
    std::printf(" %14.1f", megabytes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--headless") == 0) return RunHeadless();
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s <folder with the demo's two pictures> [<demo program>]\n", argv[0]);
    return 2;
  }
  const fs::path self = fs::canonical("/proc/self/exe");
  const std::string demo = argc == 3 ? fs::absolute(argv[2]).string() : "";
  char pattern[] = "/tmp/peak-memory-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("peak_memory: mkdtemp");
    return 1;
  }
  const fs::path root = pattern;
  bool ok = WriteCases(root, fs::absolute(argv[1]));
  if (!ok) std::fprintf(stderr, "peak_memory: cannot write the pictures under %s\n", root.c_str());

  std::printf("Peak resident memory (getrusage ru_maxrss) in MB, each case in a fresh process\n");
  std::printf("%-56s %14s %14s\n", "case", "headless host", demo.empty() ? "" : "demo (SDL)");
  for (const Case& c : kCases) {
    if (!ok) break;
    std::printf("%-56s", c.name);
    const double headless = MeasureHeadless(self.c_str(), root / c.folder);
    PrintFigure(headless);
    ok = headless >= 0;
    if (!demo.empty()) {
      const double shown = MeasureDemo(demo, root / c.folder);
      PrintFigure(shown);
      ok = ok && shown >= 0;
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return ok ? 0 : 1;
}
