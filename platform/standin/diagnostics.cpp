// The stand-in's side of the test hooks: what needs its own objects to answer.
#include "platform/testing/diagnostics.h"

#include "platform/api/kernel.h"
#include "platform/standin/window.h"

namespace platform {

void ResetPlatformForTest() {
  ResetWindowManager();
  ClearFaults();
  SetFilesFolder("");
  SetMissingFileHint("");
}

}  // namespace platform
