#include "platform/host/present_pace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using platform::PresentPace;
using namespace std::chrono_literals;

// A screen paced as the SDL host paces it, on a fake clock: every flip and every poll (the
// host's event pumping) shows the newest flipped frame when it is due.
struct PacedScreen {
  PresentPace::Clock::time_point now{1h};
  PresentPace pace{PresentPace::IntervalOf(60), [this] { return now; }};
  int flipped = 0;  // the number of the newest flipped frame
  struct Shown {
    PresentPace::Clock::time_point at;
    int frame;
  };
  std::vector<Shown> shown;

  void Flip() {
    ++flipped;
    pace.Flipped();
    Poll();
  }
  void Poll() {
    if (!pace.Due()) return;
    shown.push_back({now, flipped});
    pace.Shown();
  }
  // Flips (or only polls) every step for the time given.
  void Run(PresentPace::Clock::duration time, PresentPace::Clock::duration step, bool flip) {
    for (const auto end = now + time; now < end; now += step) flip ? Flip() : Poll();
  }
};

TEST(PresentPaceTest, IntervalIsTheDisplaysRefreshAnd60HzWhenItReportsNone) {
  EXPECT_EQ(PresentPace::IntervalOf(60), 16'666'666ns);
  EXPECT_EQ(PresentPace::IntervalOf(144), 6'944'444ns);
  EXPECT_EQ(PresentPace::IntervalOf(0), PresentPace::IntervalOf(60));
  EXPECT_EQ(PresentPace::IntervalOf(-1), PresentPace::IntervalOf(60));
}

// A flip every 100 us for a second: about 60 frames shown, each the newest at its refresh,
// never two within one refresh, and never one waiting longer than a refresh.
TEST(PresentPaceTest, FlipsFasterThanTheRefreshShowOnlyTheNewestFrameAtEachRefresh) {
  PacedScreen screen;
  screen.Run(1s, 100us, true);
  ASSERT_GE(screen.shown.size(), 59u);
  ASSERT_LE(screen.shown.size(), 61u);
  EXPECT_EQ(screen.shown.front().frame, 1) << "the first flip is shown at once";
  for (std::size_t i = 1; i < screen.shown.size(); ++i) {
    const auto gap = screen.shown[i].at - screen.shown[i - 1].at;
    EXPECT_GE(gap, screen.pace.interval()) << "show " << i;
    EXPECT_LT(gap, screen.pace.interval() + 100us) << "show " << i;
  }
  // Each frame shown is the one flipped at that moment (the flip that found the refresh due).
  for (const auto& s : screen.shown)
    EXPECT_EQ(s.frame, 1 + (s.at - PresentPace::Clock::time_point{1h}) / 100us);
}

TEST(PresentPaceTest, AFlipAfterAPauseIsShownAtOnce) {
  PacedScreen screen;
  screen.Run(50ms, 1ms, true);
  screen.Run(30ms, 1ms, false);  // no flips, longer than a refresh
  ASSERT_FALSE(screen.pace.Waiting());
  const auto shows = screen.shown.size();
  screen.Flip();
  ASSERT_EQ(screen.shown.size(), shows + 1);
  EXPECT_EQ(screen.shown.back().at, screen.now);
  EXPECT_EQ(screen.shown.back().frame, screen.flipped);
}

// Flips stop between two refreshes: the last one is not shown by its flip, but by the
// polls that follow, within one refresh of it, and then nothing more is shown.
TEST(PresentPaceTest, TheLastFrameIsShownWithinARefreshWhenFlipsStop) {
  PacedScreen screen;
  screen.Run(40ms, 1ms, true);
  const auto lastFlip = screen.now - 1ms;
  ASSERT_TRUE(screen.pace.Waiting()) << "the last flip came between two refreshes";
  EXPECT_LE(screen.pace.DueAt(), lastFlip + screen.pace.interval());
  screen.Run(100ms, 250us, false);
  ASSERT_FALSE(screen.pace.Waiting());
  EXPECT_EQ(screen.shown.back().frame, screen.flipped);
  EXPECT_LE(screen.shown.back().at, lastFlip + screen.pace.interval() + 250us);
  EXPECT_EQ(screen.shown.size(), 4u) << "at 0, 16.7, 33.3 ms and the last one, once";
}

TEST(PresentPaceTest, ResetShowsTheNextFlipAtOnce) {
  PacedScreen screen;
  screen.Flip();
  screen.now += 1ms;
  screen.pace.Flipped();
  EXPECT_FALSE(screen.pace.Due());
  screen.pace.Reset();
  EXPECT_FALSE(screen.pace.Waiting());
  screen.Flip();
  EXPECT_EQ(screen.shown.size(), 2u);
}

// A screen with vertical sync, on a fake clock: each flip sleeps until its frame is due and
// shows it; the sleep wakes `late` after the moment asked for, and may first wake early.
struct SyncedScreen {
  PresentPace::Clock::time_point now{1h};
  PresentPace::Clock::duration late{0};
  int earlyWakes = 0;                                  // sleeps still to end 1 ms before the moment asked for
  std::vector<PresentPace::Clock::time_point> sleeps;  // the moments slept until
  PresentPace pace{PresentPace::IntervalOf(60), [this] { return now; },
                   [this](PresentPace::Clock::time_point until) {
                     sleeps.push_back(until);
                     now = earlyWakes-- > 0 ? until - 1ms : until + late;
                   }};
  std::vector<PresentPace::Clock::time_point> shown;

  void Flip() {
    pace.Flipped();
    pace.AwaitDue();
    shown.push_back(now);
    pace.ShownAtRefresh();
  }
};

TEST(PresentPaceTest, WithVerticalSyncAFlipBeforeTheRefreshReturnsAtTheRefreshNeverEarlier) {
  SyncedScreen screen;
  screen.Flip();
  const auto refresh = screen.now + screen.pace.interval();
  screen.now += 5ms;  // a frame drawn in 5 ms
  screen.earlyWakes = 2;
  screen.Flip();
  EXPECT_EQ(screen.shown.back(), refresh) << "shown at the refresh, after two sleeps that woke early";
  EXPECT_EQ(screen.sleeps.size(), 3u);
  for (const auto until : screen.sleeps) EXPECT_EQ(until, refresh);
}

TEST(PresentPaceTest, WithVerticalSyncAFlipAfterAPauseReturnsAtOnce) {
  SyncedScreen screen;
  screen.Flip();
  EXPECT_TRUE(screen.sleeps.empty()) << "the first flip is shown at once";
  screen.now += 100ms;
  const auto flippedAt = screen.now;
  screen.Flip();
  EXPECT_TRUE(screen.sleeps.empty());
  EXPECT_EQ(screen.shown.back(), flippedAt);
  // The refreshes now count from that frame.
  screen.now += 1ms;
  screen.Flip();
  EXPECT_EQ(screen.shown.back(), flippedAt + screen.pace.interval());
}

// Frames of 100 us and a thread that wakes 300 us late: still one frame per refresh, at the
// refreshes' own beat, so ten seconds show 600 frames, not fewer.
TEST(PresentPaceTest, WithVerticalSyncRefreshesKeepTheirBeatWhenTheThreadWakesLate) {
  SyncedScreen screen;
  screen.late = 300us;
  screen.Flip();
  const auto start = screen.shown.front();
  while (screen.now < start + 10s) {
    screen.now += 100us;
    screen.Flip();
  }
  EXPECT_EQ(screen.shown.size(), 601u);
  for (std::size_t i = 1; i < screen.shown.size(); ++i)
    ASSERT_EQ(screen.shown[i], start + static_cast<int>(i) * screen.pace.interval() + 300us) << "frame " << i;
}

}  // namespace
