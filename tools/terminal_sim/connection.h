// One accepted TCP connection with the blocking, time-bounded reads and writes the simulated
// terminal needs: command lines, raw data of a known length, paced sending, and the three ways of
// ending (orderly close, reset, waiting for the peer to go).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace ps::terminal {

enum class ReadStatus { kOk, kPeerClosed, kTimedOut, kFailed, kLineTooLong };

std::string_view Describe(ReadStatus status);

class Connection {
 public:
  // Every wait for the peer gives up after this long, so a forgotten peer cannot hold the
  // single-threaded terminal for ever.
  static constexpr std::chrono::seconds kIdleLimit{300};
  static constexpr std::size_t kMaxLineLength = 64 * 1024;

  explicit Connection(int fd);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The next line up to LF, without its CR LF (or lone LF).
  ReadStatus ReadLine(std::string* line);
  // Up to `max` bytes, at least one unless the status is not kOk.
  ReadStatus ReadSome(std::size_t max, std::string* data);

  // Sends all of `bytes`; false when the peer is gone or stops reading.
  bool Send(std::string_view bytes);
  // Sends `bytes` in pieces of `piece` bytes (whole when 0) with a short pause between pieces, so
  // that the peer meets them in separate reads.
  bool SendInPieces(std::string_view bytes, std::size_t piece);

  // True when the peer has closed or reset its end; waits at most `wait`. Bytes that arrive
  // meanwhile are discarded: only a peer that is not meant to be talking calls for this.
  bool PeerClosedWithin(std::chrono::milliseconds wait);

  void CloseOrderly();
  void Reset();

  const std::string& last_error() const { return last_error_; }

 private:
  ReadStatus FillBuffer();

  int fd_;
  std::string buffer_;
  std::string last_error_;
};

}  // namespace ps::terminal
