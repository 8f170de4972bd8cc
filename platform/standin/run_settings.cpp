// The run settings, and the keys they press into the program's window.
#include "platform/standin/run_settings.h"

#include <cstdint>

#include "platform/api/run_settings.h"
#include "platform/api/window.h"
#include "platform/host/host.h"
#include "platform/standin/directdraw.h"

namespace platform {
namespace {

struct Run {
  RunSettings settings;
  std::uint64_t endAt = 0;  // on the host's clock, when the seconds are up
  bool methodPressed = false;
  bool endPressed = false;
};
Run run;

std::uint64_t Now() {
  Host* host = CurrentHost();
  return host ? host->Microseconds() : MonotonicMicroseconds();
}

}  // namespace

void SetRunSettings(const RunSettings& settings) {
  run = Run{settings, Now() + static_cast<std::uint64_t>(settings.seconds) * 1000000u};
}

const RunSettings& CurrentRunSettings() {
  return run.settings;
}

void ActOnRunSettings() {
  if (run.settings.method && !run.methodPressed && DisplayOpen()) {
    DeliverKeyDown(VK_F1 + static_cast<WPARAM>(run.settings.method - 1));
    run.methodPressed = true;
  }
  if (!run.settings.seconds || run.endPressed) return;
  if (Now() >= run.endAt) {
    DeliverKeyDown(VK_ESCAPE);
    run.endPressed = true;
  } else if (Host* host = CurrentHost()) {
    host->WakeBy(run.endAt);
  }
}

}  // namespace platform
