// The host a user runs: the display is a borderless desktop-full-screen SDL2 window that
// shows the 640 x 480 picture scaled to fit with its aspect kept; SDL's keyboard, focus,
// mouse and quit events become window messages; message boxes are SDL's own.
#pragma once

#include <cstdint>

#include "platform/host.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace platform {

class SdlHost : public Host {
 public:
  SdlHost() = default;
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  bool StartVideo() override;
  void StopVideo() override;
  bool OpenDisplay(int width, int height, int bitsPerPixel, DDPIXELFORMAT* layout) override;
  void CloseDisplay() override;
  void Present(const std::uint8_t* pixels, long pitch) override;
  void PumpEvents() override;
  void WaitEvents() override;
  void ShowMessageBox(const char* text, const char* caption) override;
  void SetCursorVisible(bool visible) override;
  int ScreenWidth() override;
  int ScreenHeight() override;
  std::uint32_t Milliseconds() override;

 private:
  // Delivers one SDL event to the program; false when it means nothing to it.
  bool Deliver(const SDL_Event& event);

  int videoUsers_ = 0;         // StartVideo calls not yet matched by StopVideo
  bool cursorVisible_ = true;  // as last asked for, applied again whenever video comes up
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
};

}  // namespace platform
