#include "platform/host/sdl/presenter.h"

#include <SDL.h>

#include "platform/pixels/block_copy.h"

namespace platform {
namespace {

// Off by default: the screen then shows frames at its own pace.
constexpr const char* kShowEveryFrame = "ALPHABLEND_SHOW_EVERY_FRAME";

// The refresh rate of the window's display, 0 when it reports none.
int RefreshRate(SDL_Window* window) {
  SDL_DisplayMode mode;
  if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0) return mode.refresh_rate;
  const int display = SDL_GetWindowDisplayIndex(window);
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0) return mode.refresh_rate;
  return 0;
}

}  // namespace

bool Presenter::Open(SDL_Window* window, int width, int height) {
  Close();
  frameWidth_ = width;
  frameHeight_ = height;
  window_ = window;
  pace_ = PresentPace(PresentPace::IntervalOf(RefreshRate(window)));
  everyFrame_ = SDL_GetHintBoolean(kShowEveryFrame, SDL_FALSE);
  way_ = ChooseWay(window, {width, height, verticalSync_}, &gpuCheck_);
  return way_ != nullptr;
}

bool Presenter::GpuAnswered() {
  if (!gpuCheck_) return false;
  const std::optional<bool> gpu = gpuCheck_->Answer();
  if (gpu) gpuCheck_.reset();
  return gpu.value_or(false);
}

// The framebuffer lets go of the window first: SDL may make its native window again. Where
// no renderer opens, the framebuffer comes back.
void Presenter::SwitchToGpu() {
  way_.reset();
  way_ = OpenGpuWay(window_, {frameWidth_, frameHeight_, verticalSync_});
  if (!way_) way_ = OpenFramebuffer(window_);
}

void Presenter::Close() {
  gpuCheck_.reset();
  way_.reset();
  shown_ = false;
  pace_.Reset();
  frame_ = nullptr;
}

void Presenter::Present(const std::uint8_t* pixels, long pitch) {
  if (!way_) return;
  frame_ = pixels;
  framePitch_ = pitch;
  pace_.Flipped();
  if (!verticalSync_) {
    ShowIfDue();
    return;
  }
  AwaitRefresh();
  ShowWaiting();
}

void Presenter::SetVerticalSync(bool on) {
  verticalSync_ = on;
  if (way_) way_->SetVerticalSync(on);
}

// A renderer's own vertical sync may be none at all (a software OpenGL draws into an X
// server at once), so the host's clock keeps the refresh beat under it too: where the
// renderer does wait, the two beats at the one rate cost no frame.
void Presenter::AwaitRefresh() {
  if (way_->TellsRefresh()) {
    way_->AwaitRefresh();
  } else {
    pace_.AwaitDue();
  }
}

void Presenter::FrontChanging() {
  if (frame_ == kept_.data()) return;
  if (!pace_.Waiting()) {
    frame_ = nullptr;  // shown already; its memory is the program's again
    return;
  }
  const long rowBytes = frameWidth_ * 2L;
  kept_.resize(static_cast<std::size_t>(rowBytes) * frameHeight_);
  CopyBlock(PixelBlock{frame_, framePitch_, kept_.data(), rowBytes, frameWidth_, frameHeight_, 2});
  frame_ = kept_.data();
  framePitch_ = rowBytes;
}

void Presenter::ShowIfDue() {
  if (!pace_.Waiting()) return;
  const bool due = everyFrame_ || (way_->HasOwnPace() ? way_->WantsFrame() : pace_.Due());
  if (due) ShowWaiting();
}

std::optional<PresentPace::Clock::time_point> Presenter::DueAt() const {
  if (!pace_.Waiting()) return std::nullopt;
  return pace_.DueAt();
}

// A way with no memory free keeps the frame waiting, for the next pump to try again.
void Presenter::ShowWaiting() {
  if (!CopyToWay()) return;
  if (verticalSync_) {
    pace_.ShownAtRefresh();
  } else {
    pace_.Shown();
  }
  shown_ = true;
}

bool Presenter::CopyToWay() {
  return way_->Show(frame_, framePitch_, frameWidth_, frameHeight_);
}

// A window of a new size gets the last frame scaled to it, while the program may be
// paused; a way that scales as it shows (the renderer) scales anew anyway.
void Presenter::ShowAgain(bool resized) {
  if (!shown_ || !way_) return;
  if (resized && !way_->ScalesItself() && frame_) {
    CopyToWay();
  } else {
    way_->ShowAgain();
  }
}

}  // namespace platform
