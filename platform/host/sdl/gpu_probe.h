// Whether OpenGL ES on the display runs on a GPU, learnt without loading OpenGL into this
// process: a driver once loaded keeps its threads and memory for the whole run (Mesa's
// software rasteriser a thread per core, tens of megabytes), so the question is asked by
// a short-lived program of its own, alphablend-gpu-check (gpu_check_main.cpp). It is
// looked for beside the running executable, then where an installed demo keeps it
// (GPU_CHECK_FROM_BIN, relative to the executable's folder); no variable changes where.
// Programs that run the SDL host other than the demo (tests, benchmarks) have the check
// placed beside them by the build.
#pragma once

namespace platform {

// True when the check found a GPU on the given SDL video driver's display; false when it
// found a software rasteriser, no OpenGL ES, or could not be found or started, crashed,
// did not answer within a few seconds (it is then ended) or a closing signal came first.
// A check that cannot be run or does not answer is reported once on standard error.
bool GpuDraws(const char* videoDriver);

}  // namespace platform
