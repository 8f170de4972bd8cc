// The stand-in's side of the test hooks: what needs its own objects to answer. Surfaces
// are lost on demand in surface.cpp, beside the loss DirectDraw itself brings.
#include "platform/standin/diagnostics.h"

#include "platform/api/kernel.h"
#include "platform/api/run_settings.h"
#include "platform/standin/directdraw.h"
#include "platform/standin/gdi_objects.h"
#include "platform/standin/surface.h"
#include "platform/standin/window.h"

namespace platform {

LiveObjects CountLiveObjects() {
  LiveObjects live{};
  live.directDraws = LiveDirectDrawCount();
  live.surfaces = Surfaces().size();
  live.deviceContexts = LiveDeviceContextCount();
  live.gdiObjects = LiveGdiObjectCount();
  for (Surface* surface : Surfaces()) live.lockedSurfaces += surface->locked() ? 1 : 0;
  return live;
}

void ResetPlatformForTest() {
  ResetWindowManager();
  ClearFaults();
  PadSurfaceRows(0);
  SetFilesFolder("");
  SetMissingFileHint("");
  SetRunSettings({});
  SetInstalledFilesFolder("");
}

}  // namespace platform
