/*
 * Joins the method table's rows into one JSON string and adds it to the benchmark context, which
 * is reported as the run starts, so this must come before RunSpecifiedBenchmarks.
 */
#include "bench/methods.h"

#include <benchmark/benchmark.h>

#include <string>

#include "app/app.h"

namespace bench {

void DescribeMethods() {
  std::string list = "[";
  for (int i = 0; i < kMethodCount; ++i) {
    const BlendMethod& method = kMethods[i];
    // Names are copied unescaped, so they must hold no quotes or backslashes; the comma precedes
    // every row but the first.
    list += std::string(i ? ", " : "") + "{\"name\": \"" + method.name + "\", \"key\": \"F" +
            std::to_string(method.Number()) + "\", \"original\": " + (method.original ? "true" : "false") +
            "}";
  }
  benchmark::AddCustomContext("methods", list + "]");
}

}  // namespace bench
