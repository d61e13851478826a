/*
 * The builder methods append steps to a deque, and receives and waits take steps off its front.
 * WaitReadable spends silence steps by advancing the shared ManualClock. AppendAvailableText hands
 * out one reply per call, ends the stream at a close step, or throws at an out-of-memory step.
 * WriteBytes and WaitWritable apply the configured send limits: a per-send cap, alternating
 * refusals, or a byte budget refilled once per period. Each byte that moves, and the close, passes
 * through Moved, which records the longest quiet gap.
 */
#include "support/scripted_connection.h"

#include <algorithm>
#include <new>

namespace ps::testing {

ScriptedConnection& ScriptedConnection::Reply(std::string bytes) {
  steps_.emplace_back(std::move(bytes));
  return *this;
}

ScriptedConnection& ScriptedConnection::Silence(Duration length) {
  steps_.emplace_back(length);
  return *this;
}

ScriptedConnection& ScriptedConnection::Close() {
  steps_.emplace_back(Ends{});
  return *this;
}

ScriptedConnection& ScriptedConnection::RunOutOfMemory() {
  steps_.emplace_back(OutOfMemory{});
  return *this;
}

void ScriptedConnection::AcceptAtRate(std::size_t bytes, Duration period) {
  rate_bytes_ = bytes;
  rate_period_ = period;
  budget_ = bytes;
  // The first period starts now with a full budget.
  next_refill_ = clock_.Now() + period;
}

std::size_t ScriptedConnection::AppendAvailableText(std::string& text) {
  // After the close, or past the script's end, a receive yields nothing.
  if (!open_ || steps_.empty()) return 0;
  if (std::holds_alternative<Ends>(steps_.front())) {
    open_ = false;
    steps_.pop_front();
    Moved();
    return 0;
  }
  if (std::holds_alternative<OutOfMemory>(steps_.front())) {
    steps_.pop_front();
    throw std::bad_alloc();
  }
  const auto* bytes = std::get_if<std::string>(&steps_.front());
  // A silence step stays at the front until WaitReadable spends it, so receives before then yield
  // nothing.
  if (bytes == nullptr) return 0;  // the terminal is silent for now
  text += *bytes;
  const std::size_t count = bytes->size();
  steps_.pop_front();
  // An empty reply is consumed but does not count as movement.
  if (count > 0) Moved();
  return count;
}

// Time passes through silences until a reply or the close is next, or `timeout` runs out. What
// comes exactly at the end of the wait is late for it.
bool ScriptedConnection::WaitReadable(std::chrono::milliseconds timeout) {
  if (!open_) return false;
  Duration left = timeout;
  while (!steps_.empty()) {
    auto* silence = std::get_if<Duration>(&steps_.front());
    if (silence == nullptr) return true;
    // For example, a 60 s silence met by a 10 s wait is left at 50 s. If the two are equal, a zero
    // silence remains, and the next wait drops it and reports the step behind it.
    if (*silence >= left) {
      *silence -= left;
      PassTime(left);
      return false;
    }
    PassTime(*silence);
    left -= *silence;
    steps_.pop_front();
  }
  // The script ran out, so the whole remaining wait passes and nothing ever arrives.
  PassTime(left);
  return false;
}

int ScriptedConnection::WriteBytes(const void* data, int count) {
  if (!open_ || count <= 0) return 0;
  // While refusal is on, the flag flips on every send: the first send is refused, the second
  // taken, and so on. A refused send is not movement.
  if (refuse_alternate_ && (refused_last_ = !refused_last_)) return -1;
  auto accepted = static_cast<std::size_t>(count);
  if (accept_limit_ > 0) accepted = std::min(accepted, accept_limit_);
  if (rate_bytes_ > 0) {
    // With the budget spent, sends are refused until WaitWritable refills it.
    if (budget_ == 0) return -1;
    accepted = std::min(accepted, budget_);
    budget_ -= accepted;
  }
  written_.append(static_cast<const char*>(data), accepted);
  Moved();
  return static_cast<int>(accepted);
}

bool ScriptedConnection::WaitWritable(std::chrono::milliseconds timeout) {
  if (!open_) return false;
  if (rate_bytes_ == 0 || budget_ > 0) return true;
  const Duration until_refill = next_refill_ - clock_.Now();
  // The refill comes at or after the timeout, so the whole timeout passes and the wait fails.
  if (until_refill >= Duration(timeout)) {
    PassTime(timeout);
    return false;
  }
  // The clock jumps to the refill, or stays put if that time has already passed. For example, with
  // 100 bytes per second and the refill 300 ms away, a 1 s wait takes 300 ms and restores 100
  // bytes.
  PassTime(std::max(until_refill, Duration::zero()));
  budget_ = rate_bytes_;
  next_refill_ = clock_.Now() + rate_period_;
  return true;
}

void ScriptedConnection::Moved() {
  // This is the gap since the previous movement, measured from creation for the first one.
  longest_quiet_ = std::max(longest_quiet_, clock_.Now() - last_move_);
  last_move_ = clock_.Now();
}

ScriptedConnection::Duration ScriptedConnection::LongestQuiet() const {
  // The stretch still open since the last movement counts too.
  return std::max(longest_quiet_, clock_.Now() - last_move_);
}

}  // namespace ps::testing
