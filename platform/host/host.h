// The contract between the platform stand-in and the machine it runs on. A host puts
// the display somewhere (a real window, or memory), turns the machine's input into
// window messages, shows message boxes and keeps the clock. Exactly one host is
// installed at a time; nothing above platform/ knows which.
#pragma once

#include <cstdint>

#include "platform/api/directdraw.h"

namespace platform {

class Host {
 public:
  virtual ~Host() = default;

  // Brings up the machine's video, for DirectDrawCreate. False when there is no display.
  virtual bool StartVideo() = 0;
  virtual void StopVideo() = 0;

  // Takes the display at width x height in 16 bits per pixel and says which 16-bit
  // layout it has (dwRGBBitCount 16 and the three masks). False when the mode cannot be set.
  virtual bool OpenDisplay(int width, int height, int bitsPerPixel, DDPIXELFORMAT* layout) = 0;
  virtual void CloseDisplay() = 0;

  // Shows a finished picture of the open display's size and layout. A host may show it
  // later, at the display's refresh, reading the pixels then: they must stay as they are
  // until the next Present, FrontChanging or CloseDisplay.
  virtual void Present(const std::uint8_t* pixels, long pitch) = 0;
  // The pixels last presented are about to be written or freed: a host still to show
  // them keeps a copy.
  virtual void FrontChanging() {}

  // Delivers pending input through the functions below. WaitEvents blocks until at
  // least one event has been delivered (a headless host never blocks), or until the
  // clock (Microseconds) reaches the time last given to WakeBy, which holds for one wait.
  virtual void PumpEvents() = 0;
  virtual void WaitEvents() = 0;
  virtual void WakeBy(std::uint64_t) {}

  virtual void ShowMessageBox(const char* text, const char* caption) = 0;
  // The title of the program's window, for the window the display is shown in.
  virtual void SetWindowTitle(const char* title) = 0;
  virtual void SetCursorVisible(bool visible) = 0;
  virtual int ScreenWidth() = 0;
  virtual int ScreenHeight() = 0;
  // The clock, in microseconds from any fixed start; the millisecond timer and the
  // performance counter both read it.
  virtual std::uint64_t Microseconds() = 0;

  // Vertical sync: whether a Present waits, asleep, for the display's next refresh and
  // shows the frame then. Hosts without a display to wait for have none.
  virtual bool VerticalSync() const { return false; }
  virtual void SetVerticalSync(bool) {}
};

// The monotonic clock in microseconds: the clock before any host is installed, and the
// SDL host's, so that times taken before and after installing it can be subtracted.
std::uint64_t MonotonicMicroseconds();

// Installs the host (not owned); null uninstalls it. Without a host there is no video,
// message boxes go to standard error and the clock is the monotonic clock.
void SetHost(Host* host);
Host* CurrentHost();

// What a host calls: input delivered to the program's window, when one exists, and what
// it asks of the window manager before it waits for more.
void DeliverKeyDown(std::uintptr_t virtualKey);
void DeliverActivation(bool active);  // WM_ACTIVATEAPP; losing it in exclusive mode loses every surface
void DeliverClose();                  // WM_CLOSE
void DeliverMouseMove();              // WM_SETCURSOR
// How many inputs the Deliver functions have handed to a window so far.
unsigned long DeliveryCount();
// Whether a message is in the program's queue.
bool MessageWaiting();

}  // namespace platform
