#include "platform/sdl/gpu_probe.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace platform {
namespace {

// Set in the child's environment: the process only answers the question and exits.
constexpr const char* kProbeVariable = "ALPHABLEND_GPU_PROBE";
// Longer than a driver takes to load on a busy machine; a child still silent then is
// taken as no GPU, so start-up is never held longer.
constexpr int kAnswerMilliseconds = 5000;

// The question asked in this process: a hidden OpenGL ES 2 window's renderer name. Mesa's
// software rasterisers draw on the processor with a thread per core, slower and many times
// heavier than the framebuffer's one-core copy, so they count as no GPU.
bool AskOpenGl() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  bool gpu = false;
  if (SDL_Window* probe = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN)) {
    if (SDL_GL_CreateContext(probe)) {
      using GetString = const unsigned char* (*)(unsigned);
      auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
      constexpr unsigned kRendererName = 0x1F01;  // GL_RENDERER
      const char* name = getString ? reinterpret_cast<const char*>(getString(kRendererName)) : nullptr;
      gpu = name && !SDL_strstr(name, "llvmpipe") && !SDL_strstr(name, "softpipe") &&
            !SDL_strstr(name, "swrast");
    }
  }
  return gpu;
}

// In the child, before main and before anything of the program runs: the answer, '1' or
// '0', on standard output, then the end. _exit leaves the driver and the display
// connection to the kernel and the server, and skips a leak checker's report on them.
[[maybe_unused]] const bool kAnsweredAsChild = [] {
  const char* asked = std::getenv(kProbeVariable);
  if (!asked || std::strcmp(asked, "1") != 0) return false;
  const char answer = SDL_Init(SDL_INIT_VIDEO) == 0 && AskOpenGl() ? '1' : '0';
  ssize_t written;
  do written = write(STDOUT_FILENO, &answer, 1);
  while (written < 0 && errno == EINTR);
  _exit(0);
}();

// This process's environment for the child: the probe's variable set, and the video
// driver the parent uses (chosen through a hint, which the child would not see).
std::vector<std::string> ChildEnvironment(const char* videoDriver) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    const std::string variable = *entry;
    const std::string name = variable.substr(0, variable.find('='));
    if (name != kProbeVariable && name != "SDL_VIDEODRIVER") variables.push_back(variable);
  }
  variables.push_back(std::string(kProbeVariable) + "=1");
  variables.push_back(std::string("SDL_VIDEODRIVER=") + videoDriver);
  return variables;
}

// The child's one byte, or 0 when it ends or the time runs out without one.
char ReadAnswer(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMilliseconds);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    pollfd input = {fd, POLLIN, 0};
    const int ready = poll(&input, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return 0;
    char answer = 0;
    ssize_t got;
    do got = read(fd, &answer, 1);
    while (got < 0 && errno == EINTR);
    return got == 1 ? answer : 0;
  }
}

}  // namespace

bool GpuDraws(const char* videoDriver) {
  // The executable's path, not /proc/self/exe itself: under valgrind only the path names
  // the program rather than the tool.
  char executable[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
  if (length <= 0) return false;
  executable[length] = '\0';

  int answer[2];
  if (pipe2(answer, O_CLOEXEC) != 0) return false;
  // Nothing from the child reaches the user: no input, its errors (a driver's, a
  // sanitizer's) discarded, its standard output the answer.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&files, answer[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> variables = ChildEnvironment(videoDriver);
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  char* arguments[] = {executable, nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, executable, &files, nullptr, arguments, environment.data());
  posix_spawn_file_actions_destroy(&files);
  close(answer[1]);
  if (spawned != 0) {
    close(answer[0]);
    return false;
  }
  const char said = ReadAnswer(answer[0]);
  close(answer[0]);
  if (said == 0) kill(child, SIGKILL);  // silent: hung, or already ended
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  return said == '1';
}

}  // namespace platform
