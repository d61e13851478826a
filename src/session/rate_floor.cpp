/*
 * Add restarts the 60 s window once 16 KiB, or all still due, has moved since the window began;
 * with 4 KiB left due, 4 KiB is enough.
 */
#include "session/rate_floor.h"

#include <algorithm>

namespace ps {

RateFloor::RateFloor(const MonotonicClock& clock, std::uint64_t due)
    : clock_(clock), due_(due), window_start_(clock.Now()) {}

void RateFloor::Add(std::uint64_t bytes) {
  moved_ += bytes;
  const std::uint64_t still_due = due_ > moved_at_window_start_ ? due_ - moved_at_window_start_ : 0;
  if (moved_ - moved_at_window_start_ < std::min(kLeastBytes, still_due)) return;
  moved_at_window_start_ = moved_;
  window_start_ = clock_.Now();
}

}  // namespace ps
