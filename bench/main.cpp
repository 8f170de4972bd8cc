// The benchmark program of the blenders, the peers and the frame: the headless host
// installed, the folder holding the program's two bitmap files made current, the MMX test
// done as at start-up, the benchmarks of the method table registered, then Google Benchmark.
#include <benchmark/benchmark.h>

#include "app/app.h"
#include "bench/bench_images.h"
#include "bench/command_line.h"
#include "bench/methods.h"
#include "blend/blend.h"

int main(int argc, char** argv) {
  if (!bench::StartInBitmapFolder(&argc, argv)) return 1;
  if (!bench::StartBenchPlatform()) return 1;
  hasMMX = DetectMMX();
  bench::RegisterBlenderBenchmarks();
  bench::RegisterFrameBenchmarks();
  bench::RegisterScreenCopyBenchmarks();
  bench::DescribeMethods();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ReleaseAllObjects();  // the program's objects, when the frame benchmarks started it
  bench::StopBenchPlatform();
  return 0;
}
