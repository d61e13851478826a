// When collecting an upload reply gives up waiting: after 60 s without any data, and as soon as
// the reply falls below the rate floor. Until the body's length is known the floor holds the
// first line, which is far shorter than the floor's 16 KiB: it must be complete within 60 s of the
// reply's start, or a terminal could stretch it over hours a byte at a time.
#pragma once

#include <cstdint>
#include <optional>

#include "host/clock.h"
#include "session/rate_floor.h"

namespace ps {

class UploadDeadline {
 public:
  static constexpr std::chrono::seconds kSilenceLimit{60};

  // The reply has begun; its first line is due.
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
  std::optional<RateFloor> floor_;  // always set; replaced once the body is due
};

}  // namespace ps
