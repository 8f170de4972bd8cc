#include "platform/present_pace.h"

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

PresentPace::PresentPace(Clock::duration interval, Now now)
    : interval_(interval), now_(std::move(now)), lastShown_(kLongAgo) {}

void PresentPace::Shown() {
  waiting_ = false;
  lastShown_ = now_();
}

void PresentPace::Reset() {
  waiting_ = false;
  lastShown_ = kLongAgo;
}

}  // namespace platform
