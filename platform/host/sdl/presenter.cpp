#include "platform/host/sdl/presenter.h"

#include <SDL.h>

#include <cstdio>

#include "platform/host/sdl/x11/display_loss.h"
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

// The display connection ended (lost, or for a protocol error): the host ends the
// program, and no other way could show frames either.
bool ConnectionEnded(SDL_Window* window) {
  return DisplayWentAway(window) || WaylandProtocolError(window);
}

}  // namespace

bool Presenter::Open(SDL_Window* window, int width, int height) {
  Close();
  frameWidth_ = width;
  frameHeight_ = height;
  window_ = window;
  pace_ = PresentPace(PresentPace::IntervalOf(RefreshRate(window)));
  everyFrame_ = SDL_GetHintBoolean(kShowEveryFrame, SDL_FALSE);
  Use(ChooseWay(ways_, window, Format(), &gpuCheck_, failed_));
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
  Chosen chosen = OpenGpuWay(ways_, window_, Format());
  if (!chosen.way) {
    for (const PassedOver& passed : chosen.passedOver) failed_.push_back(passed.name);
    chosen = ChooseWay(ways_, window_, Format(), nullptr, failed_);
  }
  Use(std::move(chosen));
}

void Presenter::FallBack() {
  failed_.push_back(row_->name);
  way_.reset();
  row_ = nullptr;
  if (ConnectionEnded(window_)) return;
  Use(ChooseWay(ways_, window_, Format(), nullptr, failed_));
  if (!way_ && !ConnectionEnded(window_))
    std::fprintf(stderr, "sdl host: no way is left to show frames: nothing is shown\n");
}

void Presenter::Use(Chosen chosen) {
  way_ = std::move(chosen.way);
  row_ = chosen.row;
}

void Presenter::Close() {
  gpuCheck_.reset();
  way_.reset();
  row_ = nullptr;
  failed_.clear();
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
  if (!pace_.Waiting() || !way_) return;
  const bool due = everyFrame_ || (way_->HasOwnPace() ? way_->WantsFrame() : pace_.Due());
  if (due) ShowWaiting();
}

std::optional<PresentPace::Clock::time_point> Presenter::DueAt() const {
  if (!pace_.Waiting() || !way_) return std::nullopt;
  return pace_.DueAt();
}

// A way with no memory free keeps the frame waiting, for the next pump to try again.
void Presenter::ShowWaiting() {
  if (CopyToWay() != Shown::kShown) return;
  if (verticalSync_) {
    pace_.ShownAtRefresh();
  } else {
    pace_.Shown();
  }
  shown_ = true;
}

Shown Presenter::CopyToWay() {
  Shown shown = Shown::kFailed;
  while (way_ && (shown = way_->Show(frame_, framePitch_, frameWidth_, frameHeight_)) == Shown::kFailed)
    FallBack();
  return shown;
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
