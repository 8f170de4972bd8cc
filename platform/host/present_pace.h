// When a host that shows frames at the display's refresh puts the newest flipped frame on
// the screen. A flip only marks a frame as waiting; the waiting frame falls due once a
// refresh interval has passed since the last one was shown, so frames flipped faster than
// the display refreshes are shown at most once per refresh, the newest of them, and a
// flip after a pause longer than a refresh is shown at once.
//
// With vertical sync the flip itself waits, asleep, for the waiting frame's refresh
// (AwaitDue), and the refreshes keep their own beat: a frame shown a little after its
// refresh (the thread woke late) does not move the next refresh later.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace platform {

class PresentPace {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;
  using SleepUntil = std::function<void(Clock::time_point)>;

  // The interval of a display refreshing refreshHz times a second; 60 Hz when it reports none.
  static Clock::duration IntervalOf(int refreshHz);

  explicit PresentPace(
      Clock::duration interval, Now now = Clock::now,
      SleepUntil sleepUntil = [](Clock::time_point t) { std::this_thread::sleep_until(t); });

  // A new frame was flipped: it waits to be shown, in place of any frame still waiting.
  void Flipped() { waiting_ = true; }
  // The waiting frame is on the screen.
  void Shown();
  // The waiting frame is on the screen at its refresh: the next one falls due one interval
  // after that refresh, unless the frame came a whole interval or more after it (a pause).
  void ShownAtRefresh();
  // No frame waits any more, and the next one flipped is shown at once.
  void Reset();
  // Sleeps until the waiting frame is due; returns at once when it is due already.
  void AwaitDue() const;

  bool Waiting() const { return waiting_; }
  // Whether a frame waits and its refresh has come.
  bool Due() const { return waiting_ && now_() >= DueAt(); }
  // When the waiting frame falls due (in the past when it is due already).
  Clock::time_point DueAt() const { return lastShown_ + interval_; }
  Clock::duration interval() const { return interval_; }

 private:
  Clock::duration interval_;
  Now now_;
  SleepUntil sleepUntil_;
  bool waiting_ = false;
  Clock::time_point lastShown_;
};

}  // namespace platform
