// The host a user runs: the display is a borderless SDL2 window covering the desktop in the
// full-screen state (on X11 asked of the window manager by the host itself, own_connections.h),
// or, with --window, a decorated one the user can resize, that shows the 640 x 480 picture
// scaled to fill it with its aspect kept, centred; SDL's keyboard, focus, mouse and quit
// events become window messages; message boxes are drawn by the host itself
// (message_window.h).
//
// Frames are shown at the display's pace (presenter.h), one of the ways of ways/way.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/host/host.h"
#include "platform/host/sdl/presenter.h"
#include "platform/host/sdl/process/closing_signals.h"
#include "platform/host/sdl/sdl_host_options.h"
#include "platform/host/sdl/x11/x11_window_focus.h"

struct SDL_Window;
union SDL_Event;

namespace platform {

class SdlHost : public Host {
 public:
  explicit SdlHost(const SdlHostOptions& options = {});
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  bool StartVideo() override;
  void StopVideo() override;
  bool OpenDisplay(int width, int height, int bitsPerPixel, DDPIXELFORMAT* layout) override;
  void CloseDisplay() override;
  void Present(const std::uint8_t* pixels, long pitch) override;
  void FrontChanging() override { presenter_.FrontChanging(); }
  void PumpEvents() override;
  void WaitEvents() override;
  void WakeBy(std::uint64_t microseconds) override { wakeBy_ = microseconds; }
  void ShowMessageBox(const char* text, const char* caption) override;
  void SetWindowTitle(const char* title) override;
  void SetCursorVisible(bool visible) override;
  int ScreenWidth() override;
  int ScreenHeight() override;
  std::uint64_t Microseconds() override;
  bool VerticalSync() const override { return presenter_.VerticalSync(); }
  void SetVerticalSync(bool on) override { presenter_.SetVerticalSync(on); }

  // How frames reach the screen while the display is open: "framebuffer", or
  // "renderer <SDL render driver>"; empty when it is closed.
  std::string PresentWay() const { return presenter_.WayName(); }

  // For tests: runs as the open display starts to close, where a loss of the display
  // ends the process at once (display_loss.h).
  void RunWhenClosing(std::function<void()> hook) { closingHook_ = std::move(hook); }

 private:
  // The window's native window, as the host watches it and the window manager shows it.
  void WatchWindow();
  // SDL's events as the program's messages, in sdl_host_events.cpp.
  // Ends a wait for events: what the closing-signal waker does.
  static void PushClosingSignalEvent();
  // Delivers one SDL event to the program; false when it means nothing to it.
  bool Deliver(const SDL_Event& event);
  // A closing signal caught, or the window destroyed by another program: the line saying
  // which and WM_CLOSE, once. True when they were delivered now.
  bool EndIfAsked();

  const SdlHostOptions options_;
  std::optional<std::uint64_t> wakeBy_;        // on the clock of Microseconds, for the next wait
  int videoUsers_ = 0;                         // StartVideo calls not yet matched by StopVideo
  std::unique_ptr<ClosingSignalWaker> waker_;  // while video is up
  bool endAsked_ = false;
  std::function<void()> closingHook_;
  bool displayReached_ = false;  // video has come up once
  bool cursorVisible_ = true;    // as last asked for, applied again whenever video comes up
  std::string title_;
  std::string driversChosen_;  // the video drivers this host named for SDL, if it did
  SDL_Window* window_ = nullptr;
  Presenter presenter_;                    // open while the display is
  std::unique_ptr<X11WindowFocus> focus_;  // where no window manager gives the window the focus
};

}  // namespace platform
