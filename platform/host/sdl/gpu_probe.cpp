#include "platform/host/sdl/gpu_probe.h"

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
#include "platform/host/sdl/closing_signals.h"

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

// The check's one byte; 0 when it ends, the time runs out (*timedOut) or a closing signal
// comes first.
char ReadAnswer(int fd, bool* timedOut) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMilliseconds);
  *timedOut = false;
  for (;;) {
    if (ClosingSignal() != 0) return 0;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      *timedOut = true;
      return 0;
    }
    pollfd input = {fd, POLLIN, 0};
    const int ready = poll(&input, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return 0;
    if (ready == 0) continue;
    char answer = 0;
    const ssize_t got = read(fd, &answer, 1);
    return got == 1 ? answer : 0;
  }
}

}  // namespace

bool GpuDraws(const char* videoDriver) {
  const std::string check = CheckPath();
  if (check.empty()) return false;
  int answer[2];
  if (pipe2(answer, O_CLOEXEC) != 0) return false;
  // Nothing from the check reaches the user: no input, its errors (a driver's, a
  // sanitizer's) discarded, its standard output the answer.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files, answer[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> variables = CheckEnvironment(videoDriver);
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  std::string argument0 = check;
  char* arguments[] = {argument0.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, check.c_str(), &files, nullptr, arguments, environment.data());
  posix_spawn_file_actions_destroy(&files);
  close(answer[1]);
  if (spawned != 0) {
    close(answer[0]);
    ReportOnce("the GPU check " + check + " cannot be run (" + std::strerror(spawned) + ")");
    return false;
  }
  bool timedOut = false;
  const char said = ReadAnswer(answer[0], &timedOut);
  close(answer[0]);
  if (said == 0) kill(child, SIGKILL);  // silent: hung, or already ended
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (timedOut)
    ReportOnce("the GPU check gave no answer within " + std::to_string(kAnswerMilliseconds / 1000) + " s");
  return said == '1';
}

}  // namespace platform
