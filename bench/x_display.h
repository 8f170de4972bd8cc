// The benchmark's own connection to the X server, kept apart from the platform's names
// (X has its own Window and Cursor): the screen's size, the screen read back, the X
// server's CPU time, and the
// floor of showing a frame, a prepared 32-bit picture put through MIT-SHM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench::x {

// Connects to $DISPLAY; false when there is none.
bool Open();
void Close();
int ScreenWidth();
int ScreenHeight();

// The CPU time the X server's process has used so far (all its threads), in nanoseconds;
// negative when it cannot be read (a server not on this machine).
double ServerCpuNs();

// The whole screen as 0xRRGGBB, once drawing sent on other connections has had time to
// arrive; empty when it cannot be read.
std::vector<std::uint32_t> ReadScreen();

// A plain window at the screen's top left showing a width x height picture of 0xRRGGBB
// values from a shared-memory image.
class ShmPicture {
 public:
  ShmPicture(const std::vector<std::uint32_t>& rgb, int width, int height);
  ~ShmPicture();
  ShmPicture(const ShmPicture&) = delete;
  ShmPicture& operator=(const ShmPicture&) = delete;

  // Empty when the picture is ready, else what is missing.
  const std::string& error() const { return error_; }
  // XShmPutImage of the whole picture, then XSync: it is on the screen when this returns.
  void Put();

 private:
  struct State;
  State* state_;
  std::string error_;
};

}  // namespace bench::x
