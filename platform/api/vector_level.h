// The vector instructions the processor offers, asked once on first use, for the code
// that picks a vector kernel at run time. Nothing is compiled for more than the
// architecture's baseline: each kernel is built for its own instruction set, so one
// binary runs on any machine of its architecture and a processor without the set keeps
// the scalar code.
#pragma once

namespace platform {

// x86's levels in order, each with the instructions of those before it (AVX-512 here is
// its foundation and byte and word instructions); NEON is ARM's. A processor has Scalar,
// and either levels of x86 or NEON.
enum class VectorLevel { Scalar, SSE2, AVX2, AVX512, NEON };

// The widest this processor runs (AVX2 and AVX-512 only where the system saves their
// registers too; NEON on 32-bit ARM where the system says the processor has it).
VectorLevel ProcessorVectorLevel();

// Whether kernels of `level` run here: Scalar always, the levels up to the processor's.
bool ProcessorHas(VectorLevel level);

// The instructions' name as the program says it: "AVX-512", "AVX2", "SSE2", "NEON", and
// "no vector" for Scalar.
const char* VectorLevelName(VectorLevel level);

// What the vector kernels use: the processor's level, unless a test has lowered it.
VectorLevel VectorLevelInUse();

// For tests: the kernels use `level` until the next call where the processor has it,
// else the processor's own; LimitVectorLevel(ProcessorVectorLevel()) lifts the limit.
void LimitVectorLevel(VectorLevel level);

}  // namespace platform
