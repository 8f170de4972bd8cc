// The benchmark program: the headless host installed, the folder holding the program's two
// bitmap files made current (the first argument that is not a benchmark flag, else the
// build's run folder), the MMX test done as at start-up, then Google Benchmark. A relative
// --benchmark_out is taken from the folder the program was started in.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "bench/bench_images.h"
#include "blend/blend.h"

int main(int argc, char** argv) {
  const std::string outFlag = "--benchmark_out=";
  std::vector<std::string> absoluteOut;
  absoluteOut.reserve(argc);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind(outFlag, 0) != 0) continue;
    absoluteOut.push_back(outFlag + std::filesystem::absolute(arg.substr(outFlag.size())).string());
    argv[i] = absoluteOut.back().data();
  }
  benchmark::Initialize(&argc, argv);
  const char* folder = argc > 1 ? argv[1] : BENCH_BITMAP_DIR;
  std::error_code error;
  std::filesystem::current_path(folder, error);
  if (error) {
    std::fprintf(stderr, "bench: cannot enter %s: %s\n", folder, error.message().c_str());
    return 1;
  }
  if (!bench::StartBenchPlatform()) return 1;
  hasMMX = DetectMMX();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ReleaseAllObjects();  // the program's objects, when the frame benchmarks started it
  bench::StopBenchPlatform();
  return 0;
}
