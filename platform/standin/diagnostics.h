// What tests, soak runs and benchmarks use to look inside the platform: the faults they
// inject (faults.h), surfaces lost on demand, counts of live objects and the reset between
// tests. The stand-in implements all but the faults (standin/surface.cpp the losses,
// standin/diagnostics.cpp the rest), as only it sees its objects.
#pragma once

#include <cstddef>

#include "platform/api/types.h"
#include "platform/testing/faults.h"

struct IDirectDrawSurface;

namespace platform {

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

// Tears down what a run left in the platform (windows, queued messages, registered
// classes, faults and their counts, the files folder and its hint, the run settings;
// DirectDraw objects still alive are reported as leaks by CountLiveObjects but kept), so
// the next test starts from a fresh platform.
void ResetPlatformForTest();

}  // namespace platform
