// Where the stand-in's calls meet the tests' fault registry (platform/testing/faults.h):
// DirectDraw's calls counted and answered with an armed fault, allocations whose size a
// picture decides and window creation made to fail, surface rows padded. The registry is asked only in the
// stand-in built with ALPHABLEND_CALL_HOOKS, which the tests, the fuzzer and the
// benchmarks link; the shipped program's stand-in has no hooks and does every call's work.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "platform/api/directdraw.h"
#include "platform/api/types.h"
#include "platform/testing/faults.h"

namespace platform {

// BeginCall counts one call of the operation and answers the injected result for it, or
// DD_OK; RetryCall asks again for the same call without counting a new one (a Lock
// waiting out a busy answer). An injected DDERR_SURFACELOST has already lost every
// surface when it is returned.
#ifdef ALPHABLEND_CALL_HOOKS
HRESULT BeginCall(DDOperation operation);
HRESULT RetryCall(DDOperation operation);
#else
inline HRESULT BeginCall(DDOperation) {
  return DD_OK;
}
inline HRESULT RetryCall(DDOperation) {
  return DD_OK;
}
#endif

// Whether an allocation whose size a picture decides may go ahead (counting it), and
// whether a window may be made.
inline bool AllocationAllowed() {
#ifdef ALPHABLEND_CALL_HOOKS
  return BeginAllocation();
#else
  return true;
#endif
}

// The bytes the tests add to each row of a surface; none in the shipped program.
inline long ExtraPitchBytes() {
#ifdef ALPHABLEND_CALL_HOOKS
  return SurfaceRowPadding();
#else
  return 0;
#endif
}

inline bool WindowCreationAllowed() {
#ifdef ALPHABLEND_CALL_HOOKS
  return !WindowCreationFails();
#else
  return true;
#endif
}

// Fills the vector with count copies of value; false when memory runs out (or an
// injected failure says so), so a large picture ends in an error, not an exception.
template <typename T>
bool TryAssign(std::vector<T>& vector, std::size_t count, const T& value) {
  if (!AllocationAllowed()) return false;
  try {
    vector.assign(count, value);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace platform
