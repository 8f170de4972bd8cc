// The vector alpha blender: the generic blender's arithmetic on a register of pixels at
// once (blend/vector_rows.h), with the widest instructions the processor has (asked
// once), or fewer where a test lowers them. Its picture is the generic blender's, bit for
// bit.
#include "blend/blend.h"
#include "blend/blend_frame.h"
#include "blend/vector_rows.h"
#include "platform/api/vector_level.h"

namespace {

// The loops of the instructions in use; null where there are none.
const FormatLoops* LoopsInUse() {
  switch (platform::VectorLevelInUse()) {
#if defined(__x86_64__) || defined(__i386__)
    case platform::VectorLevel::AVX512:
      return &kAvx512Loops;
    case platform::VectorLevel::AVX2:
      return &kAvx2Loops;
    case platform::VectorLevel::SSE2:
      return &kSse2Loops;
#endif
#if defined(__aarch64__) || defined(__arm__)
    case platform::VectorLevel::NEON:
      return &kNeonLoops;
#endif
    default:
      return nullptr;
  }
}

}  // namespace

HRESULT AlphaBlendSIMD(IDirectDrawSurface* src, IDirectDrawSurface* dest, LONG destX, LONG destY,
                       RECT srcRect, WORD alpha, DWORD colorKey, WORD formatCode) {
  const FormatLoops* loops = LoopsInUse();
  if (!loops) return E_FAIL;
  return BlendWithFrame(src, dest, destX, destY, srcRect, alpha, colorKey, formatCode, PitchWidth::Unsigned16,
                        *loops);
}
