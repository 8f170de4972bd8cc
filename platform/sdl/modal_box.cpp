#include "platform/sdl/modal_box.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

volatile sig_atomic_t boxGroup = 0;  // the box's process group while it is up in a child
volatile sig_atomic_t signalled = 0;

void CloseBox(int) {
  signalled = 1;
  const pid_t group = boxGroup;
  if (group > 0) {
    kill(-group, SIGTERM);
  } else {
    _exit(0);  // the box is this process's own (or this is the box's process)
  }
}

// While one lives, SIGTERM and SIGINT close the box; the handlers before are put back after.
class SignalsCloseTheBox {
 public:
  SignalsCloseTheBox() {
    struct sigaction closing = {};
    closing.sa_handler = CloseBox;
    sigemptyset(&closing.sa_mask);
    sigaction(SIGTERM, &closing, &term_);
    sigaction(SIGINT, &closing, &interrupt_);
  }
  ~SignalsCloseTheBox() {
    sigaction(SIGTERM, &term_, nullptr);
    sigaction(SIGINT, &interrupt_, nullptr);
  }
  SignalsCloseTheBox(const SignalsCloseTheBox&) = delete;
  SignalsCloseTheBox& operator=(const SignalsCloseTheBox&) = delete;

 private:
  struct sigaction term_ = {}, interrupt_ = {};
};

void Show(const SDL_MessageBoxData& box) {
  int pressed = 0;
  SDL_ShowMessageBox(&box, &pressed);
}

}  // namespace

bool ShowModalBox(const SDL_MessageBoxData& box) {
  signalled = 0;
  SignalsCloseTheBox closing;
  // Both signals wait until the child's group exists and is known, so none can end this
  // process and leave the box behind.
  sigset_t both, before;
  sigemptyset(&both);
  sigaddset(&both, SIGTERM);
  sigaddset(&both, SIGINT);
  sigprocmask(SIG_BLOCK, &both, &before);
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    Show(box);
    _exit(0);
  }
  if (child < 0) {
    sigprocmask(SIG_SETMASK, &before, nullptr);
    Show(box);
    return false;
  }
  setpgid(child, child);  // as the child does itself, whichever runs first
  boxGroup = child;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  boxGroup = 0;
  return signalled != 0;
}

}  // namespace platform
