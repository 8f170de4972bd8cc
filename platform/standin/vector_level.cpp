/*
 * Finds the widest of the AVX2, SSE2 and scalar levels the processor supports, asks it only once,
 * and keeps a separate level in use that starts there and can be limited.
 */
#include "platform/api/vector_level.h"

#include <algorithm>

namespace platform {
namespace {

VectorLevel AskProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return VectorLevel::AVX2;
  if (__builtin_cpu_supports("sse2")) return VectorLevel::SSE2;
#endif
  return VectorLevel::Scalar;
}

VectorLevel& InUse() {
  static VectorLevel level = ProcessorVectorLevel();
  return level;
}

}  // namespace

VectorLevel ProcessorVectorLevel() {
  static const VectorLevel level = AskProcessor();
  return level;
}

VectorLevel VectorLevelInUse() {
  return InUse();
}

void LimitVectorLevel(VectorLevel most) {
  // Measured against the processor's level, not the current one, so a later call can raise the
  // limit again.
  InUse() = std::min(most, ProcessorVectorLevel());
}

}  // namespace platform
