// Running part of a test as an ordinary user: root reads every file whatever its
// permission bits say, so what a user may not read can only be seen without root.
#pragma once

#include <functional>

namespace testing_support {

// Runs body as this process's user when that is not root, and otherwise in a child
// process that has become the user "nobody" (no supplementary groups). Returns what body
// returns (the child's exit code), or -1 when no ordinary user could be had.
int RunAsOrdinaryUser(const std::function<int()>& body);

}  // namespace testing_support
