// A host that keeps the display in memory: for tests and benchmarks. It records every
// presented picture and message box, runs a script each time the program looks for
// input, and has a clock that moves only when told to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/host.h"

namespace platform {

class HeadlessHost : public Host {
 public:
  struct Options {
    bool videoAvailable = true;                                     // false: StartVideo fails (no display)
    bool displayModeAvailable = true;                               // false: OpenDisplay fails
    DWORD redMask = 0xF800, greenMask = 0x07E0, blueMask = 0x001F;  // the display's 16-bit layout
    int screenWidth = 640, screenHeight = 480;
    bool keepFrames = false;  // keep a copy of every presented picture, not just the last
    // Vertical sync on a 60 Hz display of the fake clock: a Present moves the clock on to
    // the frame's refresh (as a flip sleeps until then), after autoAdvanceMs.
    bool verticalSync = false;
  };

  HeadlessHost();  // default Options
  explicit HeadlessHost(const Options& options);
  ~HeadlessHost() override;
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  // Called at every PumpEvents and WaitEvents with the number of calls so far (from 1);
  // it may deliver input (platform::DeliverKeyDown, ...) or move the clock. When
  // WaitEvents finds nothing delivered after the script ran, the host delivers
  // WM_CLOSE, so a program waiting for input never hangs a test.
  std::function<void(unsigned call)> script;

  // The clock. Starts at 0 and moves only through these (or by autoAdvanceMs per Present,
  // and to the refresh with vertical sync).
  void SetTime(std::uint32_t ms);
  void AdvanceTime(std::uint32_t ms);
  std::uint32_t autoAdvanceMs = 0;

  // Presented pictures: raw 16-bit pixels, rows packed (pitch = width * 2).
  struct Frame {
    int width = 0, height = 0;
    std::vector<std::uint16_t> pixels;
    std::uint16_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  };
  unsigned presentCount() const;
  const Frame& lastFrame() const;
  const std::vector<Frame>& frames() const;  // all of them when keepFrames is set

  const std::vector<std::string>& messageBoxes() const;  // "caption: text", in order
  const std::string& windowTitle() const;                // as the program's window was created with
  bool cursorVisible() const;
  const Options& options() const;

  // Host
  bool StartVideo() override;
  void StopVideo() override;
  bool OpenDisplay(int width, int height, int bitsPerPixel, DDPIXELFORMAT* layout) override;
  void CloseDisplay() override;
  void Present(const std::uint8_t* pixels, long pitch) override;
  void PumpEvents() override;
  void WaitEvents() override;
  void ShowMessageBox(const char* text, const char* caption) override;
  void SetWindowTitle(const char* title) override;
  void SetCursorVisible(bool visible) override;
  int ScreenWidth() override;
  int ScreenHeight() override;
  std::uint64_t Microseconds() override;
  bool VerticalSync() const override;
  void SetVerticalSync(bool on) override;

 private:
  struct State;
  State* state_;
};

}  // namespace platform
