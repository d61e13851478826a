// When collecting an upload reply gives up waiting: after 60 s without any data, and, once the
// body's length is known, as soon as the body falls below the rate floor.
#pragma once

#include <cstdint>
#include <optional>

#include "host/clock.h"
#include "session/rate_floor.h"

namespace ps {

class UploadDeadline {
 public:
  static constexpr std::chrono::seconds kSilenceLimit{60};

  explicit UploadDeadline(const MonotonicClock& clock);

  // `bytes` more have arrived.
  void Arrived(std::uint64_t bytes);
  // From now on `due` more bytes of body and end line are owed, under the rate floor.
  void ExpectBody(std::uint64_t due);

  // Time left before the collecting gives up; zero or less once it has.
  MonotonicClock::duration Remaining() const;

 private:
  const MonotonicClock& clock_;
  MonotonicClock::time_point last_data_;
  std::optional<RateFloor> floor_;
};

}  // namespace ps
