// What the platform's own parts tell each other: the window manager, DirectDraw, the
// fault injector and the host glue. Nothing above platform/ includes this.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "platform/api/types.h"
#include "platform/testing/diagnostics.h"

namespace platform {

// Fault injection. BeginCall counts one call of the operation and answers the injected
// result for it, or DD_OK; RetryCall asks again for the same call without counting a new
// one (a Lock waiting out a busy answer). An injected DDERR_SURFACELOST has already lost
// every surface when it is returned.
HRESULT BeginCall(DDOperation operation);
HRESULT RetryCall(DDOperation operation);
bool WindowCreationFails();

// Counts one allocation whose size a picture decides; false when an injected failure
// answers it instead.
bool BeginAllocation();

// Fills the vector with count copies of value; false when memory runs out (or an
// injected failure says so), so a large picture ends in an error, not an exception.
template <typename T>
bool TryAssign(std::vector<T>& vector, std::size_t count, const T& value) {
  if (!BeginAllocation()) return false;
  try {
    vector.assign(count, value);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// DirectDraw: whether a live DirectDraw object holds exclusive full-screen mode.
bool HoldsExclusiveMode();

// Window manager.
HWND ProgramWindow();             // the first live window, or null
bool MessageWaiting();            // something is in the queue
void SendSetCursor(HWND window);  // WM_SETCURSOR, as a cursor moving over the window sends it
void SetActivated(bool active);   // what ShowWindow's first activation checks
void ResetWindowManager();        // windows, queue and classes dropped without any message

// Host glue: how many inputs the Deliver functions have handed to a window so far.
unsigned long DeliveryCount();

}  // namespace platform
