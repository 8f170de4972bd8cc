// Adds the fastest of the repetitions to a benchmark's statistics: on a shared machine
// other work only ever adds time, so the least time is the steadiest figure of a method.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace bench {

inline benchmark::internal::Benchmark* WithFastest(benchmark::internal::Benchmark* b) {
  return b->ComputeStatistics(
      "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

}  // namespace bench
