/*
 * Makes the output path absolute while the starting folder is still current, lets the library
 * strip its own flags, then changes folder; the steps depend on this order.
 */
#include "bench/command_line.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace bench {

bool StartInBitmapFolder(int* argc, char** argv) {
  const std::string outFlag = "--benchmark_out=";
  static std::vector<std::string> absoluteOut;  // argv points into it until the end
  // Room for every argument is reserved first, since growth would move the strings and leave
  // earlier argv entries dangling.
  absoluteOut.reserve(*argc);
  for (int i = 1; i < *argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind(outFlag, 0) != 0) continue;
    absoluteOut.push_back(outFlag + std::filesystem::absolute(arg.substr(outFlag.size())).string());
    argv[i] = absoluteOut.back().data();
  }
  benchmark::Initialize(argc, argv);
  const char* folder = *argc > 1 ? argv[1] : BENCH_BITMAP_DIR;
  std::error_code error;
  std::filesystem::current_path(folder, error);
  if (error) {
    std::fprintf(stderr, "bench: cannot enter %s: %s\n", folder, error.message().c_str());
    return false;
  }
  return true;
}

}  // namespace bench
