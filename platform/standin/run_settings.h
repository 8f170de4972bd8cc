// The stand-in's side of the run settings (platform/api/run_settings.h).
#pragma once

namespace platform {

// Presses the keys the run settings call for whose moment has come, and tells the host
// when the next one is due; the message calls run it before they look for input.
void ActOnRunSettings();

}  // namespace platform
