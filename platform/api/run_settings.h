// What the demo was started with that its run acts on, set by the process entry before
// the program starts. The stand-in presses the first method's key once the display is
// open and Escape when the seconds are up, as a user would; the program's benchmark run
// reads its seconds here.
#pragma once

namespace platform {

struct RunSettings {
  int method = 0;            // F<method> is pressed once the display is open; 0: no key
  int seconds = 0;           // Escape is pressed this long after SetRunSettings; 0: never
  int benchmarkSeconds = 0;  // each method in turn for this long, then the end; 0: no benchmark run

  bool operator==(const RunSettings&) const = default;
};

// Sets what the run acts on and starts its count of the seconds.
void SetRunSettings(const RunSettings& settings);
const RunSettings& CurrentRunSettings();

}  // namespace platform
