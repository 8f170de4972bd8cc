#include "platform/host/present_pace.h"

#include <utility>

namespace platform {
namespace {

// Long enough ago that a frame flipped now is due at once.
const PresentPace::Clock::time_point kLongAgo{PresentPace::Clock::duration::min() / 2};

}  // namespace

PresentPace::Clock::duration PresentPace::IntervalOf(int refreshHz) {
  const int hz = refreshHz > 0 ? refreshHz : 60;
  return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(1'000'000'000 / hz));
}

PresentPace::PresentPace(Clock::duration interval, Now now, SleepUntil sleepUntil)
    : interval_(interval), now_(std::move(now)), sleepUntil_(std::move(sleepUntil)), lastShown_(kLongAgo) {}

void PresentPace::Shown() {
  waiting_ = false;
  lastShown_ = now_();
}

void PresentPace::ShownAtRefresh() {
  const Clock::time_point refresh = DueAt(), now = now_();
  waiting_ = false;
  lastShown_ = now - refresh < interval_ ? refresh : now;
}

void PresentPace::Reset() {
  waiting_ = false;
  lastShown_ = kLongAgo;
}

void PresentPace::AwaitDue() const {
  // A sleep may end early (a signal); the frame is never shown before its refresh.
  for (Clock::time_point due = DueAt(); now_() < due;) sleepUntil_(due);
}

}  // namespace platform
