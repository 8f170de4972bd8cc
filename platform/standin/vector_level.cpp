/*
 * Finds the best vector instruction set the processor offers and holds the level the program is to
 * use. The processor is asked once, on first need, and that answer never changes afterwards. The
 * level in use starts out equal to it and is a separate variable, so limiting it leaves the
 * processor's own answer intact for later checks.
 */
#include "platform/api/vector_level.h"

#if defined(__arm__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace platform {
namespace {

VectorLevel AskProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return VectorLevel::AVX512;
  if (__builtin_cpu_supports("avx2")) return VectorLevel::AVX2;
  if (__builtin_cpu_supports("sse2")) return VectorLevel::SSE2;
#elif defined(__aarch64__)
  return VectorLevel::NEON;  // every 64-bit ARM processor has it
#elif defined(__arm__)
  if (getauxval(AT_HWCAP) & HWCAP_NEON) return VectorLevel::NEON;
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

bool ProcessorHas(VectorLevel level) {
  const VectorLevel most = ProcessorVectorLevel();
  if (level == VectorLevel::Scalar || level == most) return true;
  // NEON is not comparable with the x86 levels, so it matches only itself. The rest relies on the
  // enum listing levels in rising order: an AVX-512 processor also has AVX2.
  return most != VectorLevel::NEON && level != VectorLevel::NEON && level < most;
}

const char* VectorLevelName(VectorLevel level) {
  switch (level) {
    case VectorLevel::AVX512:
      return "AVX-512";
    case VectorLevel::AVX2:
      return "AVX2";
    case VectorLevel::SSE2:
      return "SSE2";
    case VectorLevel::NEON:
      return "NEON";
    case VectorLevel::Scalar:
      break;
  }
  return "no vector";
}

VectorLevel VectorLevelInUse() {
  return InUse();
}

void LimitVectorLevel(VectorLevel level) {
  // A level the processor lacks selects its best one instead.
  InUse() = ProcessorHas(level) ? level : ProcessorVectorLevel();
}

}  // namespace platform
