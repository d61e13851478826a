// The one monotonic clock that every deadline of a run reads: the event loop's timers, the file
// steps' silence limit and rate floor, the stalled send and the echo probe's try. The application
// owns it; tests hand in a clock they step, so a 60 s limit is exercised without waiting a minute.
#pragma once

#include <chrono>

namespace ps {

class MonotonicClock {
 public:
  using duration = std::chrono::steady_clock::duration;
  using time_point = std::chrono::steady_clock::time_point;

  virtual ~MonotonicClock() = default;
  virtual time_point Now() const = 0;
};

// The system's monotonic clock (CLOCK_MONOTONIC).
MonotonicClock& SystemClock();

}  // namespace ps
