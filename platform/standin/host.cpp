// The installed host, and the input it delivers to the program's window.
#include "platform/host/host.h"

#include <chrono>

#include "platform/api/host_settings.h"
#include "platform/api/window.h"
#include "platform/standin/diagnostics.h"
#include "platform/standin/directdraw.h"
#include "platform/standin/window.h"

namespace platform {
namespace {

Host* installedHost = nullptr;
unsigned long deliveries = 0;

// The window input goes to, counting the delivery; null when there is none.
HWND Recipient() {
  HWND window = ProgramWindow();
  if (window) ++deliveries;
  return window;
}

}  // namespace

std::uint64_t MonotonicMicroseconds() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

void SetHost(Host* host) {
  installedHost = host;
}

Host* CurrentHost() {
  return installedHost;
}

bool VerticalSync() {
  return installedHost && installedHost->VerticalSync();
}

void SetVerticalSync(bool on) {
  if (installedHost) installedHost->SetVerticalSync(on);
}

unsigned long DeliveryCount() {
  return deliveries;
}

void DeliverKeyDown(std::uintptr_t virtualKey) {
  if (HWND window = Recipient()) PostMessage(window, WM_KEYDOWN, virtualKey, 1);  // repeat count 1
}

// Leaving the screen in exclusive mode takes the display memory with it, before the
// program hears of it.
void DeliverActivation(bool active) {
  HWND window = Recipient();
  if (!window) return;
  SetActivated(active);
  if (!active && HoldsExclusiveMode()) LoseAllSurfaces();
  SendMessage(window, WM_ACTIVATEAPP, active ? 1 : 0, 0);
}

void DeliverClose() {
  if (HWND window = Recipient()) PostMessage(window, WM_CLOSE, 0, 0);
}

void DeliverMouseMove() {
  if (HWND window = Recipient()) SendSetCursor(window);
}

}  // namespace platform
