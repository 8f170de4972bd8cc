// What the host was started with that the program acts on: vertical sync, which the
// program's V key turns on and off. Without a host, or with one that has no display to
// wait for, vertical sync is off.
#pragma once

namespace platform {

// Whether a flip waits for the display's next refresh.
bool VerticalSync();
void SetVerticalSync(bool on);

}  // namespace platform
