// The least a file step must move while more is due: 16 KiB in every 60 s. A terminal on any
// working link moves far more; the floor ends a step that a terminal keeps alive by trickling a
// byte at a time, which no silence limit would catch.
#pragma once

#include <chrono>
#include <cstdint>

#include "host/clock.h"

namespace ps {

class RateFloor {
 public:
  static constexpr std::uint64_t kLeastBytes = 16 * 1024;
  static constexpr std::chrono::seconds kWindow{60};

  // A step that has `due` bytes to move, starting now on `clock`.
  RateFloor(const MonotonicClock& clock, std::uint64_t due);

  // `bytes` more have moved. Once the window holds the floor's worth (or everything still due),
  // a new window starts.
  void Add(std::uint64_t bytes);

  // When the step falls below the floor unless enough moves before.
  MonotonicClock::time_point Deadline() const { return window_start_ + kWindow; }
  MonotonicClock::duration Remaining() const { return Deadline() - clock_.Now(); }
  bool Missed() const { return Remaining() <= MonotonicClock::duration::zero(); }

 private:
  const MonotonicClock& clock_;
  std::uint64_t due_;
  std::uint64_t moved_ = 0;
  std::uint64_t moved_at_window_start_ = 0;
  MonotonicClock::time_point window_start_;
};

}  // namespace ps
