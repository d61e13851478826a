#include "session/upload_deadline.h"

#include <algorithm>
#include <utility>

#include "session/upload.h"

namespace ps {

UploadDeadline::UploadDeadline(const MonotonicClock& clock)
    : clock_(clock),
      last_data_(clock.Now()),
      floor_(std::in_place, clock, UploadScanner::kMaxFirstLine) {}

void UploadDeadline::Arrived(std::uint64_t bytes) {
  if (bytes == 0) return;
  last_data_ = clock_.Now();
  floor_->Add(bytes);
}

void UploadDeadline::ExpectBody(std::uint64_t due) { floor_.emplace(clock_, due); }

MonotonicClock::duration UploadDeadline::Remaining() const {
  const MonotonicClock::duration silence = last_data_ + kSilenceLimit - clock_.Now();
  return std::min(silence, floor_->Remaining());
}

}  // namespace ps
