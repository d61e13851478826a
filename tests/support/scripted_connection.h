// The terminal's end of a connection, played from a script on a ManualClock: what each receive
// hands out, how long the terminal stays silent, when it closes, and how readily it takes what is
// sent. Waits advance the clock instead of sleeping, so "silent for 60 s" is one step. Session
// tests and the session fuzz target both play the terminal with it.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <variant>

#include "host/client_socket.h"
#include "support/manual_clock.h"

namespace ps::testing {

class ScriptedConnection : public TCustomWinSocket {
 public:
  using Duration = MonotonicClock::duration;

  explicit ScriptedConnection(ManualClock& clock) : clock_(clock), last_move_(clock.Now()) {}

  // The terminal's side, in order. Past the last step the terminal stays silent.
  ScriptedConnection& Reply(std::string bytes);  // one receive hands these out
  ScriptedConnection& Silence(Duration length);  // nothing arrives for `length`
  ScriptedConnection& Close();                   // the end of the stream
  ScriptedConnection& RunOutOfMemory();          // the receive throws std::bad_alloc

  // How sends are taken: at most `bytes` per send (0: no limit), every other send refused as by
  // a full send buffer, or only `bytes` per `period` while the terminal reads slowly.
  void AcceptAtMost(std::size_t bytes) { accept_limit_ = bytes; }
  void RefuseEveryOtherSend() { refuse_alternate_ = true; }
  void AcceptAtRate(std::size_t bytes, Duration period);

  bool SocketOpen() const override { return open_; }
  std::size_t AppendAvailableText(std::string& text) override;
  int WriteBytes(const void* data, int count) override;
  bool WaitReadable(std::chrono::milliseconds timeout) override;
  bool WaitWritable(std::chrono::milliseconds timeout) override;

  // Everything the terminal has taken.
  const std::string& Written() const { return written_; }
  // True once every scripted step has been consumed.
  bool Exhausted() const { return steps_.empty(); }
  // The longest stretch of the clock, from the connection's creation up to now, in which the
  // terminal neither sent nor took a byte nor closed: how long the session ever waited on it.
  Duration LongestQuiet() const;

 private:
  struct Ends {};
  struct OutOfMemory {};
  using Step = std::variant<std::string, Duration, Ends, OutOfMemory>;

  void PassTime(Duration length) { clock_.Advance(length); }
  void Moved();

  ManualClock& clock_;
  std::deque<Step> steps_;
  bool open_ = true;
  std::string written_;
  std::size_t accept_limit_ = 0;
  bool refuse_alternate_ = false;
  bool refused_last_ = false;
  // Slow reading: what the terminal takes before its next read, and when that read comes.
  std::size_t rate_bytes_ = 0;
  Duration rate_period_{};
  std::size_t budget_ = 0;
  MonotonicClock::time_point next_refill_{};
  MonotonicClock::time_point last_move_;
  Duration longest_quiet_{};
};

}  // namespace ps::testing
