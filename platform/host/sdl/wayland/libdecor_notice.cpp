/*
 * Runs a step with file descriptor 2 pointed at a temporary file, then copies the caught lines
 * back through a filter.
 */
#include "platform/host/sdl/wayland/libdecor_notice.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace platform {
namespace {

bool IsLibdecorNotice(const char* line) {
  // 32 is the length of the prefix, so whatever path follows it still matches.
  return std::strncmp(line, "Couldn't open plugin directory: ", 32) == 0 ||
         std::strcmp(line, "No plugins found, falling back on no decorations\n") == 0;
}

}  // namespace

bool WithoutLibdecorNotice(const std::function<bool()>& step) {
  std::FILE* caught = std::tmpfile();
  std::fflush(stderr);
  const int saved = caught != nullptr ? dup(STDERR_FILENO) : -1;
  if (saved < 0 || dup2(fileno(caught), STDERR_FILENO) < 0) {
    if (saved >= 0) close(saved);
    if (caught != nullptr) std::fclose(caught);
    return step();
  }
  const bool result = step();
  // Flushed before descriptor 2 is put back, so buffered text still lands in the file.
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::rewind(caught);
  char piece[1024];  // a long line comes in pieces
  bool lineStart = true, leftOut = false;
  while (std::fgets(piece, sizeof piece, caught) != nullptr) {
    // Judged on a line's first piece only: 3000 bytes come as 1023, 1023 and 954, and share one
    // verdict.
    if (lineStart) leftOut = IsLibdecorNotice(piece);
    if (!leftOut) std::fputs(piece, stderr);
    lineStart = std::strchr(piece, '\n') != nullptr;
  }
  std::fclose(caught);
  return result;
}

}  // namespace platform
