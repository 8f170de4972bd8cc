// The SDL host's frames on their way to the screen: the newest flipped frame, shown
// through the window's way (way.h) at the display's refresh.
//
// With vertical sync (the default) a flip waits, asleep, for the display's next refresh and
// shows its frame then: the refresh the display server tells (Wayland's frame callbacks,
// the X Present extension's notifications), or else the renderer's own vertical sync and
// the refresh interval of the window's display, on the host's own clock.
//
// Without it the screen keeps its own pace: a flip only hands over the new front, and
// the newest one is shown at most once per refresh interval of the window's display, by
// the flip, PumpEvents or WaitEvents that finds its refresh come (WaitEvents wakes for it).
// With the hint (or variable) ALPHABLEND_SHOW_EVERY_FRAME=1 when the display opens, every
// flip shows its frame, as far as the display server takes it: for tests and measurements.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/host/present_pace.h"
#include "platform/host/sdl/ways/way.h"

struct SDL_Window;

namespace platform {

class Presenter {
 public:
  // ways: the table the way is chosen from (way.h).
  explicit Presenter(bool verticalSync, std::span<const WayRow> ways = WayTable())
      : verticalSync_(verticalSync), ways_(ways) {}

  // Chooses the way for frames of this size on the window; false when none can be had.
  // A way that fails as it shows a frame gives way to the next of the choice, which
  // shows that frame; where none is left (and the display is still there) it is said once
  // on standard error, and nothing is shown.
  bool Open(SDL_Window* window, int width, int height);
  // True, once, when the GPU check started as the way was chosen (way.h) has answered that
  // a GPU scales; then SwitchToGpu opens the GPU's way in place of the framebuffer, for the
  // next frame presented.
  bool GpuAnswered();
  void SwitchToGpu();
  void Close();
  bool IsOpen() const { return way_ != nullptr; }
  // The way's name (Way::Name); empty when closed.
  std::string WayName() const { return way_ ? way_->Name() : ""; }

  bool VerticalSync() const { return verticalSync_; }
  void SetVerticalSync(bool on);

  // Host::Present and Host::FrontChanging.
  void Present(const std::uint8_t* pixels, long pitch);
  void FrontChanging();
  // The frame last presented, on the screen if its refresh has come (or, on Wayland, the
  // compositor has asked for the next frame); it waits there until then.
  void ShowIfDue();
  // When the frame waiting falls due on the host's clock; none when no frame waits.
  std::optional<PresentPace::Clock::time_point> DueAt() const;
  // The last frame once more, after the window was exposed or, resized, scaled to its new size.
  void ShowAgain(bool resized);

 private:
  void ShowWaiting();
  Shown CopyToWay();  // frame_ into the way's memory, and shown; the next way where it failed
  void FallBack();    // the way failed: the next of the choice in its place
  void Use(Chosen chosen);
  FrameFormat Format() const { return {frameWidth_, frameHeight_, verticalSync_}; }
  void AwaitRefresh();  // vertical sync: the display's next refresh

  bool verticalSync_;
  std::span<const WayRow> ways_;
  std::vector<std::string> failed_;  // the rows of the ways that failed since the display opened
  int frameWidth_ = 0, frameHeight_ = 0;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<Way> way_;            // while open
  const WayRow* row_ = nullptr;         // way_'s
  std::unique_ptr<GpuCheck> gpuCheck_;  // while it has not answered
  bool shown_ = false;                  // a frame has been shown since the display opened
  // The newest flipped frame, shown at the display's refresh; kept_ holds a copy of it when
  // its own memory was to change before it was shown.
  PresentPace pace_{PresentPace::IntervalOf(0)};
  bool everyFrame_ = false;
  const std::uint8_t* frame_ = nullptr;
  long framePitch_ = 0;
  std::vector<std::uint8_t> kept_;
};

}  // namespace platform
