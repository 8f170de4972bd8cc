// The benchmark run: the keys that give every method the same time.
#include "app/benchmark_run.h"

#include "app/app.h"
#include "app/method_costs.h"
#include "platform/api/host_settings.h"
#include "platform/api/run_settings.h"
#include "platform/api/window.h"

namespace {

struct BenchmarkRun {
  int seconds = 0;  // each method's time; 0: no run
  int step = 0;     // the row of the method table running now
};
BenchmarkRun run;

// Presses a key of the benchmark, as a user would, in the window that has the focus.
void Press(WPARAM key) {
  PostMessage(GetFocus(), WM_KEYDOWN, key, 1);
}

}  // namespace

void StartBenchmark() {
  run = BenchmarkRun{platform::CurrentRunSettings().benchmarkSeconds, 0};
  if (run.seconds == 0) return;
  platform::SetVerticalSync(false);
  Press(VK_F6);
  Press(kMethods[0].key);
}

void StepBenchmark() {
  if (run.seconds == 0 || run.step >= kMethodCount) return;
  if (!HasRunFor(&kMethods[run.step], run.seconds)) return;
  if (++run.step < kMethodCount) {
    Press(kMethods[run.step].key);
  } else {
    PostMessage(GetFocus(), WM_CLOSE, 0, 0);
  }
}
