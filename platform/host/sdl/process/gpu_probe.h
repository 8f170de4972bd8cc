// Whether OpenGL ES on the display runs on a GPU, learnt without loading OpenGL into this
// process: a driver once loaded keeps its threads and memory for the whole run (Mesa's
// software rasteriser a thread per core, tens of megabytes), so the question is asked by
// a short-lived program of its own, alphablend-gpu-check (gpu_check_main.cpp). It is
// looked for beside the running executable, then where an installed demo keeps it
// (GPU_CHECK_FROM_BIN, relative to the executable's folder); no variable changes where.
// Programs that run the SDL host other than the demo (tests, benchmarks) have the check
// placed beside them by the build.
//
// The check is asked and its answer read later, so that frames are shown meanwhile. It
// runs in a process group of its own, which is killed whole when the check is given up:
// its own children go with it. While one runs, SIGQUIT kills that group before it takes
// its default course (a core), so that no check outlives the program.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>

namespace platform {

class GpuCheck {
 public:
  // Starts the check on the given SDL video driver's display.
  explicit GpuCheck(const char* videoDriver);
  // A check still running is killed, with its process group.
  ~GpuCheck();
  GpuCheck(const GpuCheck&) = delete;
  GpuCheck& operator=(const GpuCheck&) = delete;

  // Looks without waiting: none while the check is still thinking; then true when it found
  // a GPU, false when it found a software rasteriser or no OpenGL ES, could not be found or
  // started, crashed or did not answer within a few seconds (it is then killed). A check
  // that cannot be run or does not answer is reported once on standard error.
  std::optional<bool> Answer();

 private:
  void End();  // kills the check's group and collects the check

  pid_t check_ = 0;  // also its process group; 0 once ended
  int answer_ = -1;  // the pipe it answers on
  std::chrono::steady_clock::time_point deadline_;
  std::optional<bool> said_;
};

}  // namespace platform
