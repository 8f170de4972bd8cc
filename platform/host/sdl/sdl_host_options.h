// What the SDL2 host is started with: how it shows the display, and whether flips wait
// for the display's refresh at first.
#pragma once

namespace platform {

struct SdlHostOptions {
  bool window = false;  // a decorated, resizable window of the size below instead of the whole screen
  int windowWidth = 640;
  int windowHeight = 480;
  bool vsync = true;  // false: flips do not wait for the display's refresh

  bool operator==(const SdlHostOptions&) const = default;
};

}  // namespace platform
