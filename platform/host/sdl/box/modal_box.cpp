#include "platform/host/sdl/box/modal_box.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/sdl/box/message_window.h"

namespace platform {
namespace {

constexpr int kClosingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
constexpr int kCount = sizeof kClosingSignals / sizeof kClosingSignals[0];

constexpr pid_t kNoGroup = -1;              // no box up, or its child not yet known or already ended
constexpr pid_t kShownHere = 0;             // no child could be made: the box is this process's own
volatile sig_atomic_t boxGroup = kNoGroup;  // else the box child's process group
volatile sig_atomic_t signalled = 0;

void CloseBox(int) {
  signalled = 1;
  const pid_t group = boxGroup;
  if (group > 0) {
    kill(-group, SIGTERM);
  } else if (group == kShownHere) {
    _exit(0);
  }  // with no group the signal is only recorded: the box is not up
}

// In the box's child: whatever ends it ends its whole group, so that nothing it started
// can stay behind.
void EndOwnGroup(int) {
  kill(0, SIGKILL);
}

// A signal ignored before (nohup) stays ignored, in the box's child too.
void HandleClosingSignals(void (*handler)(int), struct sigaction* before) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kCount; ++i) {
    struct sigaction current = {};
    sigaction(kClosingSignals[i], nullptr, &current);
    if (before) before[i] = current;
    if (current.sa_handler != SIG_IGN) sigaction(kClosingSignals[i], &action, nullptr);
  }
}

// While one lives, the closing signals close the box; the handlers and the signal mask
// before are put back after. They start blocked, so that none arrives before the box's
// child is known; Unblock lets them in.
class SignalsCloseTheBox {
 public:
  SignalsCloseTheBox() {
    sigset_t closing;
    sigemptyset(&closing);
    for (int signal : kClosingSignals) sigaddset(&closing, signal);
    sigprocmask(SIG_BLOCK, &closing, &mask_);
    HandleClosingSignals(CloseBox, handlers_);
  }
  ~SignalsCloseTheBox() {
    for (int i = 0; i < kCount; ++i) sigaction(kClosingSignals[i], &handlers_[i], nullptr);
    Unblock();
  }
  SignalsCloseTheBox(const SignalsCloseTheBox&) = delete;
  SignalsCloseTheBox& operator=(const SignalsCloseTheBox&) = delete;

  void Unblock() const { sigprocmask(SIG_SETMASK, &mask_, nullptr); }

 private:
  sigset_t mask_;
  struct sigaction handlers_[kCount] = {};
};

}  // namespace

bool ShowModalBox(const char* caption, const char* text, bool inThisProcess) {
  signalled = 0;
  SignalsCloseTheBox closing;
  const pid_t parent = getpid();
  const pid_t child = inThisProcess ? -1 : fork();
  if (child == 0) {
    // The box's child: its own group, which it ends when a signal comes or this process
    // dies, even if that happened before the death signal was set.
    HandleClosingSignals(EndOwnGroup, nullptr);
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) kill(0, SIGKILL);
    closing.Unblock();
    ShowMessageWindow(caption, text);
    _exit(0);
  }
  if (child < 0) {
    boxGroup = kShownHere;
    closing.Unblock();
    ShowMessageWindow(caption, text);
    boxGroup = kNoGroup;
    return false;
  }
  setpgid(child, child);  // as the child does itself, whichever runs first
  boxGroup = child;
  closing.Unblock();
  // Waited for without reaping first: until the child is reaped its process ID, and so
  // its group's, cannot be taken by another process that a late signal would then reach.
  siginfo_t ended;
  while (waitid(P_PID, child, &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  boxGroup = kNoGroup;
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  return signalled != 0;
}

}  // namespace platform
