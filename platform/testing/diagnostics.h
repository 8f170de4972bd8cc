// What tests, soak runs and benchmarks use to look inside the platform: counts of
// live objects, and faults injected into DirectDraw operations, window creation and
// allocations.
#pragma once

#include <cstddef>

#include "platform/api/types.h"

struct IDirectDrawSurface;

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

// Loses every surface in display memory (primary surfaces, their back buffers, off-screen
// surfaces not made in system memory), as leaving exclusive mode does; surfaces in system
// memory keep their pixels.
void LoseAllSurfaces();
// Loses one surface wherever its memory lies, system memory too, so tests can prove that
// what a program keeps there is refilled after a loss.
void LoseSurface(IDirectDrawSurface* surface);

struct LiveObjects {
  std::size_t directDraws;
  std::size_t surfaces;
  std::size_t deviceContexts;
  std::size_t gdiObjects;  // bitmaps; stock objects are not counted
  std::size_t lockedSurfaces;
};
LiveObjects CountLiveObjects();

}  // namespace platform
