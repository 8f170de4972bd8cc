// Whether OpenGL ES on the display runs on a GPU, learnt without loading OpenGL into this
// process: a driver once loaded keeps its threads and memory for the whole run (Mesa's
// software rasteriser a thread per core, tens of megabytes), so the question is asked by
// a short-lived child process, the program's own executable started again with a variable
// that makes it answer and exit before main.
#pragma once

namespace platform {

// True when the child found a GPU on the given SDL video driver's display; false when it
// found a software rasteriser, no OpenGL ES, or could not be started, crashed or did not
// answer within a few seconds.
bool GpuDraws(const char* videoDriver);

}  // namespace platform
