// The program's method table in the benchmarks: the table written into the results, for
// the report to read the methods from, and the benchmarks of blend_bench that go through
// the table. Those are registered from main: the table is complete only once main runs,
// and a blender is first tried on the images in each format, which need the platform.
#pragma once

namespace bench {

// Writes the methods into the results' context as "methods": a JSON list of each row's
// name, key ("F3") and whether it is one of the original five, in the table's order.
void DescribeMethods();

// blend/<method>/<format>/<level>: each blender of the table in each format it takes.
void RegisterBlenderBenchmarks();

// frame/...: the whole frame with each method of the table, and the frame's parts.
void RegisterFrameBenchmarks();
// The SDL host's copy of a frame onto a scaled screen's memory (screen_copy_bench.cpp).
void RegisterScreenCopyBenchmarks();

}  // namespace bench
