/*
 * Runs steps that write to standard error under WithoutLibdecorNotice and compares what still
 * comes through with what should. ShownOf captures the stream around the whole call, so it sees
 * the text after filtering.
 */
#include "platform/host/sdl/wayland/libdecor_notice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// What reaches standard error from a step that writes the given text there.
std::string ShownOf(const std::string& written) {
  testing::internal::CaptureStderr();
  const bool result = platform::WithoutLibdecorNotice([&] {
    std::fputs(written.c_str(), stderr);
    return true;
  });
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(result);
  return shown;
}

TEST(LibdecorNoticeTest, LeavesOutOnlyLibdecorsNoPluginLines) {
  const std::string other = "sdl host: something else\n";
  // The notice's words stand at the end of this line, not at its start, so the line must survive
  // whole. The long plugin directory line below is dropped by its beginning, whatever follows, but
  // the "No plugins" line must match to its end.
  const std::string longLine = std::string(3000, 'x') + " No plugins found, falling back on no decorations\n";
  struct Case {
    std::string written, shown;
  } cases[] = {
      {"Couldn't open plugin directory: No such file or directory\n"
       "No plugins found, falling back on no decorations\n",
       ""},
      {other + "No plugins found, falling back on no decorations\n" + other, other + other},
      {"Couldn't open plugin directory: " + std::string(3000, 'y') + "\n" + other, other},
      {longLine + other, longLine + other},
      {"No plugins found, falling back on no decorations, or so\n",
       "No plugins found, falling back on no decorations, or so\n"},
      {"a last line without its end", "a last line without its end"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShownOf(c.written), c.shown) << c.written.substr(0, 80);
}

// ShownOf covers a step that returns true; this covers false.
TEST(LibdecorNoticeTest, PassesTheStepsResultOn) {
  EXPECT_FALSE(platform::WithoutLibdecorNotice([] { return false; }));
}

}  // namespace
