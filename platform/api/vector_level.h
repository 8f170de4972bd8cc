// The vector instructions the processor offers, asked once on first use, for
// the code that picks a vector kernel at run time. Nothing is compiled for a processor
// newer than plain x86-64: the kernels carry their own instruction sets, so one binary
// runs on any machine and a processor without them keeps the scalar code.
#pragma once

namespace platform {

// In order: each level has the instructions of those before it.
enum class VectorLevel { Scalar, SSE2, AVX2 };

// What this processor runs (AVX2 only where the system saves its registers too).
VectorLevel ProcessorVectorLevel();

// What the vector kernels use: the processor's level, unless a test has lowered it.
VectorLevel VectorLevelInUse();

// For tests: the kernels use at most `most` (never more than the processor has) until
// the next call; LimitVectorLevel(VectorLevel::AVX2) lifts the limit.
void LimitVectorLevel(VectorLevel most);

}  // namespace platform
