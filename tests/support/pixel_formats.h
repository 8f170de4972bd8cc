// The pixel layouts the platform's surfaces come in, as tests, benchmarks and the fuzzer
// ask for them. Header only, so programs without GoogleTest can use it too.
#pragma once

#include "platform/api/directdraw.h"
#include "platform/pixels/pixels.h"

namespace testing_support {

inline constexpr DDPIXELFORMAT kFormat555{sizeof(DDPIXELFORMAT), DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F};
using platform::kFormat565;
inline constexpr DDPIXELFORMAT kFormat24{sizeof(DDPIXELFORMAT), DDPF_RGB, 24, 0xFF0000, 0x00FF00, 0x0000FF};
inline constexpr DDPIXELFORMAT kFormat32{sizeof(DDPIXELFORMAT), DDPF_RGB, 32, 0xFF0000, 0x00FF00, 0x0000FF};

// The layout of a blender format code: 15 and 16 in 16 bits, 24 and 32 a byte per channel.
constexpr DDPIXELFORMAT PixelFormatFor(WORD formatCode) {
  switch (formatCode) {
    case 15:
      return kFormat555;
    case 16:
      return kFormat565;
    case 24:
      return kFormat24;
    default:
      return kFormat32;
  }
}

}  // namespace testing_support
