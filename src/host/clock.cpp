/*
 * Supplies the shared system clock, a steady_clock adapter created on first use.
 */
#include "host/clock.h"

namespace ps {

namespace {

class SteadyClock final : public MonotonicClock {
 public:
  time_point Now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

MonotonicClock& SystemClock() {
  static SteadyClock clock;
  return clock;
}

}  // namespace ps
