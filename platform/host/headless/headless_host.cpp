// The in-memory host: the display is a buffer, input comes from a script, the clock
// moves only when told to, and every picture and message box is kept for inspection.
#include "platform/host/headless/headless_host.h"

#include <chrono>
#include <cstdio>

#include "platform/host/present_pace.h"
#include "platform/pixels/block_copy.h"

namespace platform {

// Drives a program without a screen or a real clock. All of its state sits in one State, so the
// script, the display calls and the pacing work on the same clock. A successful OpenDisplay must
// come before Present has an effect; Present then stores the picture and moves the clock.
// PumpEvents and WaitEvents hand control to the script, which can deliver input or move that clock
// in turn.
struct HeadlessHost::State {
  Options options;
  std::uint64_t now = 0;  // microseconds
  // Starts as a copy of the option and is what SetVerticalSync changes; options() keeps reporting
  // the starting value.
  bool verticalSync = false;
  // The fake clock's refreshes; sleeping until one moves the clock there.
  PresentPace pace{
      PresentPace::IntervalOf(60), [this] { return Moment(); },
      [this](PresentPace::Clock::time_point until) {
        const auto since = until.time_since_epoch();
        // Rounds up so that the clock never stops short of the moment awaited: 16,666,667 ns
        // becomes 16,667 microseconds, not 16,666.
        now = static_cast<std::uint64_t>(std::chrono::ceil<std::chrono::microseconds>(since).count());
      }};
  PresentPace::Clock::time_point Moment() const {
    return PresentPace::Clock::time_point(std::chrono::microseconds(now));
  }
  unsigned scriptCalls = 0;
  bool displayOpen = false;
  int displayWidth = 0;
  int displayHeight = 0;
  unsigned presents = 0;
  Frame last;
  std::vector<Frame> frames;
  std::vector<std::string> messageBoxes;
  bool cursorVisible = true;
  std::string windowTitle;
};

HeadlessHost::HeadlessHost() : HeadlessHost(Options()) {}

// The callbacks in pace hold the State's address, so it is allocated once and must not be copied
// or moved.
HeadlessHost::HeadlessHost(const Options& options) : state_(new State) {
  state_->options = options;
  state_->verticalSync = options.verticalSync;
}

HeadlessHost::~HeadlessHost() {
  delete state_;
}

void HeadlessHost::SetTime(std::uint32_t ms) {
  // Widened before multiplying: 5,000,000 ms is 5,000,000,000 microseconds, more than 32 bits
  // hold.
  state_->now = std::uint64_t{ms} * 1000;
}

void HeadlessHost::AdvanceTime(std::uint32_t ms) {
  state_->now += std::uint64_t{ms} * 1000;
}

unsigned HeadlessHost::presentCount() const {
  return state_->presents;
}

// The reference is to the one buffer that each Present overwrites; copy the frame to compare it
// with a later one.
const HeadlessHost::Frame& HeadlessHost::lastFrame() const {
  return state_->last;
}

const std::vector<HeadlessHost::Frame>& HeadlessHost::frames() const {
  return state_->frames;
}

const std::vector<std::string>& HeadlessHost::messageBoxes() const {
  return state_->messageBoxes;
}

const std::string& HeadlessHost::windowTitle() const {
  return state_->windowTitle;
}

bool HeadlessHost::cursorVisible() const {
  return state_->cursorVisible;
}

const HeadlessHost::Options& HeadlessHost::options() const {
  return state_->options;
}

bool HeadlessHost::StartVideo() {
  return state_->options.videoAvailable;
}

void HeadlessHost::StopVideo() {}

bool HeadlessHost::OpenDisplay(int width, int height, int bitsPerPixel, DDPIXELFORMAT* layout) {
  // A refused mode leaves both the layout and any display already open as they were.
  if (!state_->options.displayModeAvailable || bitsPerPixel != 16 || width <= 0 || height <= 0 || !layout) {
    return false;
  }
  *layout =
      DDPIXELFORMAT{sizeof(DDPIXELFORMAT),   DDPF_RGB, 16, state_->options.redMask, state_->options.greenMask,
                    state_->options.blueMask};
  state_->displayOpen = true;
  state_->displayWidth = width;
  state_->displayHeight = height;
  return true;
}

// The last picture and the counts stay readable; Present does nothing until the next OpenDisplay.
void HeadlessHost::CloseDisplay() {
  state_->displayOpen = false;
}

void HeadlessHost::Present(const std::uint8_t* pixels, long pitch) {
  if (!state_->displayOpen || !pixels) return;
  Frame& frame = state_->last;
  frame.width = state_->displayWidth;
  frame.height = state_->displayHeight;
  frame.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height);
  // Source rows lie pitch bytes apart but are stored packed, 2 bytes a pixel, so a 640-pixel row
  // takes 1280 bytes.
  CopyBlock(PixelBlock{pixels, pitch, reinterpret_cast<std::uint8_t*>(frame.pixels.data()), frame.width * 2L,
                       frame.width, frame.height, 2});
  if (state_->options.keepFrames) state_->frames.push_back(frame);
  ++state_->presents;
  // Comes before the pacing, so the wait for a refresh starts with this time already spent.
  AdvanceTime(autoAdvanceMs);
  if (state_->verticalSync) {
    state_->pace.Flipped();
    state_->pace.AwaitDue();
    state_->pace.ShownAtRefresh();
  }
}

void HeadlessHost::PumpEvents() {
  // Counted before the call, so the script sees 1 first; calls count even when no script is set.
  ++state_->scriptCalls;
  if (script) script(state_->scriptCalls);
}

// Never blocks: when the script hands the program nothing, the program is told to close.
void HeadlessHost::WaitEvents() {
  // Taken before the script runs, so the comparison below notices only what this call delivered; a
  // message still queued also prevents the close.
  const unsigned long before = DeliveryCount();
  PumpEvents();
  if (DeliveryCount() == before && !MessageWaiting()) DeliverClose();
}

void HeadlessHost::ShowMessageBox(const char* text, const char* caption) {
  std::string line = std::string(caption) + ": " + text;
  std::fprintf(stderr, "%s\n", line.c_str());
  state_->messageBoxes.push_back(std::move(line));
}

void HeadlessHost::SetWindowTitle(const char* title) {
  state_->windowTitle = title;
}

void HeadlessHost::SetCursorVisible(bool visible) {
  state_->cursorVisible = visible;
}

int HeadlessHost::ScreenWidth() {
  return state_->options.screenWidth;
}

int HeadlessHost::ScreenHeight() {
  return state_->options.screenHeight;
}

// Reading does not move the clock, so a loop that only polls it sees no time pass.
std::uint64_t HeadlessHost::Microseconds() {
  return state_->now;
}

bool HeadlessHost::VerticalSync() const {
  return state_->verticalSync;
}

void HeadlessHost::SetVerticalSync(bool on) {
  state_->verticalSync = on;
}

}  // namespace platform
