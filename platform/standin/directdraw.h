// What DirectDraw's objects and surfaces share, and what the rest of the stand-in asks of
// DirectDraw beyond the program's calls.
#pragma once

#include <cstddef>

#include "platform/api/directdraw.h"
#include "platform/pixels/pixels.h"

namespace platform {

// What a DirectDraw object and the surfaces it made share: the cooperative level and
// the display mode. Surfaces keep it alive, so a surface outliving its object is safe.
struct Display {
  bool exclusive = false;
  bool open = false;
  DWORD width = 0;
  DWORD height = 0;
  // Before any mode is set, surfaces are made in 5-6-5.
  DDPIXELFORMAT format = kFormat565;
};

// Whether a live DirectDraw object holds exclusive full-screen mode.
bool HoldsExclusiveMode();
// Whether a live DirectDraw object has set a display mode that is still open.
bool DisplayOpen();
// How many DirectDraw objects are alive.
std::size_t LiveDirectDrawCount();

}  // namespace platform
