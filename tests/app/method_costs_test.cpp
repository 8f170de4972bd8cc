// What each method costs, as the table at the end gives it, and the benchmark run, on the
// headless host's fake clock.
#include "app/method_costs.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "blend/blend.h"
#include "platform/api/host_settings.h"
#include "platform/api/kernel.h"
#include "platform/api/run_settings.h"
#include "platform/api/window.h"
#include "platform/host/host.h"
#include "tests/support/program_fixture.h"

namespace {

using testing_support::ProgramTest;

// One row of the table as a script reads it: the key first, the four numbers last, the
// vertical-sync column before them and the method's name between.
struct Row {
  std::string key, name, vsync;
  double seconds = 0, frames = 0, perSecond = 0, drawnMicroseconds = 0;
  bool available = true;
};

std::vector<Row> ParseTable(const std::string& table, std::string* header) {
  std::istringstream lines(table);
  std::getline(lines, *header);
  std::vector<Row> rows;
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    Row row;
    if (words.size() < 4) {
      ADD_FAILURE() << "a short row: " << line;
      continue;
    }
    row.key = words.front();
    row.available = !(words[words.size() - 2] == "not" && words.back() == "available");
    const std::size_t numbers = row.available ? 4 : 2;
    if (words.size() < numbers + 3) {
      ADD_FAILURE() << "a short row: " << line;
      continue;
    }
    if (row.available) {
      const std::size_t n = words.size();
      row.seconds = std::stod(words[n - 4]);
      row.frames = std::stod(words[n - 3]);
      row.perSecond = std::stod(words[n - 2]);
      row.drawnMicroseconds = std::stod(words[n - 1]);
    }
    row.vsync = words[words.size() - numbers - 1];
    for (std::size_t i = 1; i + numbers + 1 < words.size(); ++i)
      row.name += (row.name.empty() ? "" : " ") + words[i];
    rows.push_back(row);
  }
  return rows;
}

int RunProgram() {
  return WinMain(GetModuleHandle(nullptr), nullptr, nullptr, SW_SHOWNORMAL);
}

// A 60 Hz display with vertical sync and every flip taking 1 ms besides: F1 for the first
// second, F3 until 3 s, then V (vertical sync off, frames of 1 ms), Escape at 3.5 s. The
// flip is the only place the clock moves, so no frame's drawing takes any time.
TEST_F(ProgramTest, TheTableGivesEachMethodsSecondsFramesAndDrawingTimeWithVerticalSyncOnAndOff) {
  platform::HeadlessHost::Options options;
  options.verticalSync = true;
  UseHost(options);
  host().autoAdvanceMs = 1;
  WriteBitmaps(testing_support::TestLogo(), testing_support::TestBackground());
  int step = 0;
  host().script = [&](unsigned) {
    const std::uint64_t now = host().Microseconds();
    if (step == 0 && now >= 1'000'000) {
      platform::DeliverKeyDown(VK_F3);
      ++step;
    } else if (step == 1 && now >= 3'000'000) {
      platform::DeliverKeyDown('V');
      ++step;
    } else if (step == 2 && now >= 3'500'000) {
      platform::DeliverKeyDown(VK_ESCAPE);
      ++step;
    }
  };
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunProgram(), 0);
  const std::string table = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(platform::VerticalSync()) << "V turned it off";

  std::string header;
  const std::vector<Row> rows = ParseTable(table, &header);
  EXPECT_EQ(header,
            "key  method                           vsync  seconds    frames  frames/s  us/frame drawn");
  ASSERT_EQ(rows.size(), 3u) << table;
  // The first frame is shown at once, at 1 ms, the next ones at each refresh after it, the
  // 61st at 1001 ms; the 181st, at 3001 ms, is F3's last with vertical sync; then 499
  // frames of 1 ms each.
  struct Expected {
    const char* key;
    const char* name;
    const char* vsync;
    double seconds, frames, perSecond;
  };
  const Expected expected[] = {
      {"F1", "Using DirectX BltFast", "on", 1.00, 61, 60.9},
      {"F3", "Using the generic alpha blender", "on", 2.00, 120, 60.0},
      {"F3", "Using the generic alpha blender", "off", 0.50, 499, 1000.0},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Expected& e = expected[i];
    EXPECT_EQ(rows[i].key, e.key) << table;
    EXPECT_EQ(rows[i].name, e.name) << table;
    EXPECT_EQ(rows[i].vsync, e.vsync) << table;
    EXPECT_DOUBLE_EQ(rows[i].seconds, e.seconds) << table;
    EXPECT_DOUBLE_EQ(rows[i].frames, e.frames) << table;
    EXPECT_DOUBLE_EQ(rows[i].perSecond, e.perSecond) << table;
    EXPECT_DOUBLE_EQ(rows[i].drawnMicroseconds, 0.0) << "the wait in the flip is not drawing: " << table;
  }
  // The rows' exact times, in microseconds.
  ASSERT_EQ(methodCosts.rows.size(), 3u);
  EXPECT_EQ(methodCosts.rows[0].ticks, 1'001'000);
  EXPECT_EQ(methodCosts.rows[1].ticks, 2'000'000);
  EXPECT_EQ(methodCosts.rows[2].ticks, 499'000);
}

TEST_F(ProgramTest, VTurnsVerticalSyncOverAndAProgramThatNeverDrewWritesNoTable) {
  platform::HeadlessHost::Options options;
  options.verticalSync = true;
  UseHost(options);
  WriteBitmaps(testing_support::TestLogo(), testing_support::TestBackground());
  host().script = [](unsigned call) {
    if (call == 1) platform::DeliverActivation(false);
    if (call == 2 || call == 3 || call == 4) platform::DeliverKeyDown('V');
    if (call == 5) platform::DeliverKeyDown(VK_ESCAPE);
  };
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(platform::VerticalSync()) << "three presses";
  EXPECT_EQ(host().presentCount(), 0u);
}

// One second a method, every method of the table in turn, F6's key whatever was set before,
// vertical sync off though the host had it on; then the program ends by itself. Without
// MMX the MMX row says so.
TEST_F(ProgramTest, TheBenchmarkRunGivesEveryMethodItsTimeAndEnds) {
  platform::HeadlessHost::Options options;
  options.verticalSync = true;
  UseHost(options);
  platform::SetRunSettings({.benchmarkSeconds = 1});
  WriteBitmaps(testing_support::TestLogo(), testing_support::TestBackground());
  colorKeyOffset = 1;
  int colorKeyOffsetDrawn = -1;
  bool ended = true;
  host().script = [&](unsigned call) {
    if (call == 1) hasMMX = 0;
    if (blendMode == 2) colorKeyOffsetDrawn = colorKeyOffset;
    host().AdvanceTime(1);  // a loop turn of 1 ms, with a frame or without
    if (host().Microseconds() > 60'000'000 && ended) {
      ended = false;
      platform::DeliverClose();
    }
  };
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunProgram(), 0);
  const std::string table = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(ended) << "closed by the test after a minute";
  EXPECT_EQ(colorKeyOffsetDrawn, 0);
  EXPECT_FALSE(platform::VerticalSync());

  std::string header;
  const std::vector<Row> rows = ParseTable(table, &header);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kMethodCount)) << table;
  for (int i = 0; i < kMethodCount; ++i) {
    const Row& row = rows[i];
    EXPECT_EQ(row.key, std::string(1, 'F').append(std::to_string(kMethods[i].Number()))) << table;
    EXPECT_EQ(row.name, kMethods[i].text()) << table;
    EXPECT_EQ(row.vsync, "off") << table;
    if (kMethods[i].key == VK_F5) {
      EXPECT_FALSE(row.available) << table;
      continue;
    }
    EXPECT_TRUE(row.available) << table;
    // The method's time is up at the first frame start after a second.
    EXPECT_GE(row.seconds, 1.0) << table;
    EXPECT_LE(row.seconds, 1.01) << table;
    EXPECT_GE(row.frames, 990) << table;
  }
}

}  // namespace
