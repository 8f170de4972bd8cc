/*
 * Forks a child that gives up root for good, runs the body there and brings its result back
 * through the exit status; without root the body runs in place.
 */
#include "tests/support/ordinary_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace testing_support {
namespace {

// The exit code of a child that could not become nobody.
constexpr int kCannotDrop = 125;

}  // namespace

int RunAsOrdinaryUser(const std::function<int()>& body) {
  if (geteuid() != 0) return body();
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr || nobody->pw_uid == 0) return -1;
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // The groups go first, because once setresuid has given up root the process may no longer
    // change them.
    if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0 ||
        geteuid() == 0) {
      _exit(kCannotDrop);
    }
    const int code = body();
    std::fflush(nullptr);
    _exit(code);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  // A child killed by a signal reports as a shell would: SIGSEGV, 11, gives 139.
  if (!WIFEXITED(status)) return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return WEXITSTATUS(status) == kCannotDrop ? -1 : WEXITSTATUS(status);
}

}  // namespace testing_support
