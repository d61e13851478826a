// A monotonic clock that moves only when a test says so, for deadlines of a minute that are
// checked to the millisecond without waiting.
#pragma once

#include "host/clock.h"

namespace ps::testing {

class ManualClock final : public MonotonicClock {
 public:
  time_point Now() const override { return now_; }
  void Advance(duration step) { now_ += step; }

 private:
  time_point now_{};
};

}  // namespace ps::testing
