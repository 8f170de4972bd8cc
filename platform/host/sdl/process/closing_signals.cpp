#include "platform/host/sdl/process/closing_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace platform {
namespace {

constexpr int kClosingSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t caught = 0;
// A pipe the handler writes a byte into for the waker; both ends close on exec.
int wakeRead = -1, wakeWrite = -1;

void OnClosingSignal(int signal) {
  if (caught == 0) caught = signal;
  const int saved = errno;
  // Non-blocking: a pipe already full wakes the waker as well.
  [[maybe_unused]] const ssize_t written = write(wakeWrite, "", 1);
  errno = saved;
}

sigset_t ClosingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kClosingSignals) sigaddset(&set, signal);
  return set;
}

const char* Name(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    default:
      return "SIGHUP";
  }
}

}  // namespace

void CatchClosingSignals() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead = ends[0];
    wakeWrite = ends[1];
  }
  struct sigaction action = {};
  action.sa_handler = OnClosingSignal;
  action.sa_mask = ClosingSet();
  // Reads and writes carry on after the handler; waits (poll) end with EINTR all the same.
  action.sa_flags = SA_RESTART;
  for (int signal : kClosingSignals) {
    struct sigaction before = {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

int ClosingSignal() {
  return caught;
}

void ReportClosingSignal() {
  std::fprintf(stderr, "sdl host: %s received; ending as if the window were closed\n", Name(caught));
  std::fflush(stderr);
}

ClosingSignalsBlocked::ClosingSignalsBlocked() {
  const sigset_t closing = ClosingSet();
  pthread_sigmask(SIG_BLOCK, &closing, &before_);
}

ClosingSignalsBlocked::~ClosingSignalsBlocked() {
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

ClosingSignalWaker::ClosingSignalWaker(std::function<void()> wake) : wake_(std::move(wake)) {
  if (wakeRead < 0) return;
  const ClosingSignalsBlocked blocked;
  try {
    thread_ = std::thread([this] { Wait(); });
  } catch (const std::system_error&) {
    // No thread to spare: see Running.
  }
}

ClosingSignalWaker::~ClosingSignalWaker() {
  if (!thread_.joinable()) return;
  stop_ = true;
  [[maybe_unused]] const ssize_t written = write(wakeWrite, "", 1);
  thread_.join();
}

void ClosingSignalWaker::Wait() {
  pollfd input = {wakeRead, POLLIN, 0};
  while (!stop_) {
    if (poll(&input, 1, -1) < 0 && errno != EINTR) return;
    char bytes[16];
    while (read(wakeRead, bytes, sizeof bytes) > 0) {
    }
    if (!stop_ && caught != 0) wake_();
  }
}

}  // namespace platform
