// What the rest of the stand-in asks of DirectDraw beyond the program's calls.
#pragma once

namespace platform {

// Whether a live DirectDraw object holds exclusive full-screen mode.
bool HoldsExclusiveMode();

}  // namespace platform
