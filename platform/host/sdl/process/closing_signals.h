// SIGTERM, SIGINT and SIGHUP (what a closed terminal sends) end the program as closing its
// window does: the program's normal release, one line on standard error naming the
// signal, exit code 0. The handlers are installed first thing in main, before SDL starts
// (SDL then leaves SIGTERM and SIGINT to them), so start-up is covered too. A handler only
// records the signal and wakes whoever waits: the host acts on it at its next look at
// events, and a wait for a child's answer stops early. A signal the process was started
// with ignored (nohup) stays ignored. SIGQUIT keeps its default, a core for debugging
// (a GPU check still running is killed first, gpu_probe.h).
#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

namespace platform {

// Installs the handlers; call first in main.
void CatchClosingSignals();
// The closing signal caught first, or 0.
int ClosingSignal();
// Writes the line naming the signal caught.
void ReportClosingSignal();

// While one lives, the closing signals are blocked in the calling thread, so that a
// thread started meanwhile inherits the block and they interrupt the main thread's waits.
class ClosingSignalsBlocked {
 public:
  ClosingSignalsBlocked();
  ~ClosingSignalsBlocked();
  ClosingSignalsBlocked(const ClosingSignalsBlocked&) = delete;
  ClosingSignalsBlocked& operator=(const ClosingSignalsBlocked&) = delete;

 private:
  sigset_t before_;
};

// While one lives, a thread of its own calls `wake` after each closing signal, so that a
// wait for SDL's events ends for it (SDL's wait goes on after a signal interrupts it).
class ClosingSignalWaker {
 public:
  explicit ClosingSignalWaker(std::function<void()> wake);
  ~ClosingSignalWaker();
  ClosingSignalWaker(const ClosingSignalWaker&) = delete;
  ClosingSignalWaker& operator=(const ClosingSignalWaker&) = delete;

  // False when no thread could be started: waits must then look at ClosingSignal themselves.
  bool Running() const { return thread_.joinable(); }

 private:
  void Wait();

  std::function<void()> wake_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace platform
