// What both benchmark programs do before measuring: Google Benchmark takes its flags, a
// relative --benchmark_out is made absolute, and the folder holding the program's two
// bitmap files (the first argument left, else the build's run folder) is made current.
#pragma once

namespace bench {

// False, with a message on standard error, when the folder cannot be entered.
bool StartInBitmapFolder(int* argc, char** argv);

}  // namespace bench
