// What the host was started with that the program acts on: vertical sync, which the
// program's V key turns on and off, and the benchmark run. Without a host, or with one
// that has no display to wait for, vertical sync is off and no benchmark is asked for.
#pragma once

namespace platform {

// Whether a flip waits for the display's next refresh.
bool VerticalSync();
void SetVerticalSync(bool on);
// The seconds the benchmark run gives each method, 0 when none was asked for.
int BenchmarkSeconds();

}  // namespace platform
