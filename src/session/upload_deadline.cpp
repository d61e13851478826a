#include "session/upload_deadline.h"

#include <algorithm>

namespace ps {

UploadDeadline::UploadDeadline(const MonotonicClock& clock)
    : clock_(clock), last_data_(clock.Now()) {}

void UploadDeadline::Arrived(std::uint64_t bytes) {
  if (bytes == 0) return;
  last_data_ = clock_.Now();
  if (floor_) floor_->Add(bytes);
}

void UploadDeadline::ExpectBody(std::uint64_t due) { floor_.emplace(clock_, due); }

MonotonicClock::duration UploadDeadline::Remaining() const {
  const MonotonicClock::duration silence = last_data_ + kSilenceLimit - clock_.Now();
  return floor_ ? std::min(silence, floor_->Remaining()) : silence;
}

}  // namespace ps
