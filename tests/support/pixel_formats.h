// The pixel layouts the platform's surfaces come in, as tests ask for them.
#pragma once

#include "platform/directdraw.h"

namespace testing_support {

inline constexpr DDPIXELFORMAT kFormat555{sizeof(DDPIXELFORMAT), DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F};
inline constexpr DDPIXELFORMAT kFormat565{sizeof(DDPIXELFORMAT), DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F};
inline constexpr DDPIXELFORMAT kFormat24{sizeof(DDPIXELFORMAT), DDPF_RGB, 24, 0xFF0000, 0x00FF00, 0x0000FF};
inline constexpr DDPIXELFORMAT kFormat32{sizeof(DDPIXELFORMAT), DDPF_RGB, 32, 0xFF0000, 0x00FF00, 0x0000FF};

}  // namespace testing_support
