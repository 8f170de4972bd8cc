// Faults injected into DirectDraw operations, window creation and allocations: what
// tests, soak runs and benchmarks arm, and what the stand-in asks at each such call.
#pragma once

#include "platform/api/types.h"

namespace platform {

enum class DDOperation {
  DirectDrawCreate,
  QueryInterface,
  SetCooperativeLevel,
  SetDisplayMode,
  CreateSurface,
  GetAttachedSurface,
  BltFast,
  Flip,
  Lock,
  GetDC,
  Restore,
  SetColorKey,
  GetSurfaceDesc,
};

// From the nth call (counted from 1, across all objects, since the last ClearFaults)
// of operation on, the next `times` calls answer result instead of doing their work.
// DDERR_SURFACELOST also loses the surfaces, as LoseAllSurfaces does; a Lock with
// DDLOCK_WAIT waits out DDERR_WASSTILLDRAWING instead of returning it.
void InjectFault(DDOperation operation, unsigned nth, HRESULT result, unsigned times = 1);
// From now until ClearFaults, CreateWindowEx makes no window, as when the system has no
// room for one.
void FailWindowCreation();
// From the nth allocation whose size a picture decides (decoded pixels, bitmaps, surface
// memory; counted from 1 since the last ClearFaults) on, the next `times` such allocations
// fail as if memory had run out.
void InjectAllocationFailure(unsigned nth, unsigned times = 1);
void ClearFaults();
unsigned CallCount(DDOperation operation);
unsigned AllocationCount();

// What the stand-in built with its call hooks asks (platform/standin/call_hooks.h).
// CountCall counts one call of the operation; TakeFault answers the injected result for
// the call counted last, or DD_OK, and may be asked again for the same call (a Lock
// waiting out a busy answer). Losing the surfaces on an injected DDERR_SURFACELOST is the
// stand-in's part.
void CountCall(DDOperation operation);
HRESULT TakeFault(DDOperation operation);
bool WindowCreationFails();

// Counts one allocation whose size a picture decides; false when an injected failure
// answers it instead.
bool BeginAllocation();

// From now on, until ResetPlatformForTest, every surface created gets this many bytes
// more in each row than its pixels rounded up to 4 (0 for none, at most 65536), so that
// tests prove pixel code walks rows by lPitch. SurfaceRowPadding is what the stand-in asks.
void PadSurfaceRows(long bytes);
long SurfaceRowPadding();

}  // namespace platform
