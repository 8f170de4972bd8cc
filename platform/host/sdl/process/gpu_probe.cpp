#include "platform/host/sdl/process/gpu_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/api/kernel.h"

extern char** environ;

namespace platform {
namespace {

constexpr const char* kCheckName = "alphablend-gpu-check";
// Longer than a driver takes to load on a busy machine; a check still silent then is
// taken as no GPU, so start-up is never held longer.
constexpr int kAnswerMilliseconds = 5000;

// Writes the line, the first time only: a display opened again asks again.
void ReportOnce(const std::string& line) {
  static bool reported = false;
  if (reported) return;
  reported = true;
  std::fprintf(stderr, "sdl host: %s; counting it as no GPU\n", line.c_str());
  std::fflush(stderr);
}

// The check beside the executable, else where an installed demo's is; empty when neither
// is there, which is reported.
std::string CheckPath() {
  const std::string folder = ExecutableFolder();
  const std::string beside = folder + "/" + kCheckName;
  const std::string installed = folder + "/" GPU_CHECK_FROM_BIN "/" + kCheckName;
  for (const std::string& path : {beside, installed}) {
    if (!folder.empty() && access(path.c_str(), X_OK) == 0) return path;
  }
  ReportOnce(std::string("no GPU check found (") + kCheckName + " in " + (folder.empty() ? "?" : folder) +
             " or " + (folder.empty() ? "?" : folder + "/" GPU_CHECK_FROM_BIN) + ")");
  return "";
}

// This process's environment for the check, with the video driver the host uses (chosen
// through a hint, which the check would not see).
std::vector<std::string> CheckEnvironment(const char* videoDriver) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    if (std::strncmp(*entry, "SDL_VIDEODRIVER=", 16) != 0) variables.push_back(*entry);
  }
  variables.push_back(std::string("SDL_VIDEODRIVER=") + videoDriver);
  return variables;
}

// The group of the check running, for the SIGQUIT handler; 0 when none runs.
volatile sig_atomic_t runningGroup = 0;
struct sigaction quitBefore = {};

// SIGQUIT while a check runs: its group is killed, then the signal takes its default course
// (the handler is reset on entry, and the signal raised again comes once this returns).
void OnQuit(int) {
  if (runningGroup > 0) kill(-runningGroup, SIGKILL);
  raise(SIGQUIT);
}

// A SIGQUIT left at its default kills the check's group too while the check runs.
void WatchQuit(pid_t group) {
  struct sigaction before = {};
  if (sigaction(SIGQUIT, nullptr, &before) != 0 || before.sa_handler != SIG_DFL) return;
  quitBefore = before;
  runningGroup = group;
  struct sigaction action = {};
  action.sa_handler = OnQuit;
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGQUIT, &action, nullptr);
}

void ForgetQuit() {
  if (runningGroup == 0) return;
  sigaction(SIGQUIT, &quitBefore, nullptr);
  runningGroup = 0;
}

}  // namespace

GpuCheck::GpuCheck(const char* videoDriver)
    : deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMilliseconds)) {
  const std::string check = CheckPath();
  int answer[2];
  if (check.empty() || pipe2(answer, O_CLOEXEC) != 0) {
    said_ = false;
    return;
  }
  // Nothing from the check reaches the user: no input, its errors (a driver's, a
  // sanitizer's) discarded, its standard output the answer. A group of its own, which
  // neither the terminal's signals reach nor outlives the check being given up.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files, answer[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<std::string> variables = CheckEnvironment(videoDriver);
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  std::string argument0 = check;
  char* arguments[] = {argument0.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, check.c_str(), &files, &attributes, arguments, environment.data());
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  close(answer[1]);
  if (spawned != 0) {
    close(answer[0]);
    ReportOnce("the GPU check " + check + " cannot be run (" + std::strerror(spawned) + ")");
    said_ = false;
    return;
  }
  check_ = child;
  answer_ = answer[0];
  WatchQuit(child);
}

GpuCheck::~GpuCheck() {
  End();
}

std::optional<bool> GpuCheck::Answer() {
  if (said_) return said_;
  pollfd input = {answer_, POLLIN, 0};
  if (poll(&input, 1, 0) > 0) {
    char answer = 0;
    // A check that ended without a word answers no GPU.
    said_ = read(answer_, &answer, 1) == 1 && answer == '1';
  } else if (std::chrono::steady_clock::now() >= deadline_) {
    ReportOnce("the GPU check gave no answer within " + std::to_string(kAnswerMilliseconds / 1000) + " s");
    said_ = false;
  } else {
    return std::nullopt;
  }
  End();
  return said_;
}

void GpuCheck::End() {
  if (answer_ >= 0) close(answer_);
  answer_ = -1;
  if (check_ == 0) return;
  // Whatever it left running goes too.
  kill(-check_, SIGKILL);
  while (waitpid(check_, nullptr, 0) < 0 && errno == EINTR) {
  }
  check_ = 0;
  ForgetQuit();
}

}  // namespace platform
