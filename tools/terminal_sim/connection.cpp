/*
 * Wraps one accepted socket for the simulator, giving it buffered line and block reads, sends that
 * wait until the socket is writable, optional piecewise sending and two ways of ending. Every read
 * goes through FillBuffer, which waits up to kIdleLimit and appends one recv to buffer_. ReadLine
 * and ReadSome take from buffer_ first, so file data arriving with a command line stays for the
 * next call. Failures keep their strerror text in last_error_. CloseOrderly and Reset set fd_ to
 * -1, so the destructor does not close the socket twice.
 */
#include "terminal_sim/connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace ps::terminal {
namespace {

// The pause between pieces, so that the peer sees them as separate receives.
constexpr std::chrono::milliseconds kPieceGap{20};

int MillisecondsOf(std::chrono::milliseconds wait) { return static_cast<int>(wait.count()); }

// 1 when `events` became ready, 0 on timeout, -1 on error; retries after signals.
int WaitFor(int fd, short events, std::chrono::milliseconds wait) {
  pollfd entry{fd, events, 0};
  for (;;) {
    const int ready = poll(&entry, 1, MillisecondsOf(wait));
    // An error or hang-up condition also counts as ready, leaving recv or send to report it; after
    // EINTR the full wait starts again.
    if (ready >= 0 || errno != EINTR) return ready > 0 ? 1 : ready;
  }
}

}  // namespace

std::string_view Describe(ReadStatus status) {
  switch (status) {
    case ReadStatus::kOk:
      return "ok";
    case ReadStatus::kPeerClosed:
      return "peer closed the connection";
    case ReadStatus::kTimedOut:
      return "peer idle too long";
    case ReadStatus::kFailed:
      return "receive failed";
    case ReadStatus::kLineTooLong:
      return "line too long";
  }
  return "?";
}

Connection::Connection(int fd) : fd_(fd) {}

Connection::~Connection() {
  if (fd_ >= 0) close(fd_);
}

// One recv of at most 64 KiB per call; a reset by the peer is reported as kPeerClosed.
ReadStatus Connection::FillBuffer() {
  const int ready = WaitFor(fd_, POLLIN, kIdleLimit);
  if (ready == 0) return ReadStatus::kTimedOut;
  if (ready < 0) {
    last_error_ = std::strerror(errno);
    return ReadStatus::kFailed;
  }
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
    if (got > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(got));
      return ReadStatus::kOk;
    }
    if (got == 0) return ReadStatus::kPeerClosed;
    if (errno == EINTR) continue;
    if (errno == ECONNRESET) return ReadStatus::kPeerClosed;
    last_error_ = std::strerror(errno);
    return ReadStatus::kFailed;
  }
}

ReadStatus Connection::ReadLine(std::string* line) {
  // The search resumes where the last one ended, so each byte is scanned once. "USER W\r\nPASS"
  // yields "USER W" and leaves "PASS"; a bare LF also ends a line.
  std::size_t searched = 0;
  for (;;) {
    const std::size_t lf = buffer_.find('\n', searched);
    if (lf != std::string::npos) {
      std::size_t end = lf;
      if (end > 0 && buffer_[end - 1] == '\r') --end;
      line->assign(buffer_, 0, end);
      buffer_.erase(0, lf + 1);
      return ReadStatus::kOk;
    }
    // The limit applies only when no LF is buffered, so a long line that arrives complete is still
    // returned.
    if (buffer_.size() > kMaxLineLength) return ReadStatus::kLineTooLong;
    searched = buffer_.size();
    if (const ReadStatus status = FillBuffer(); status != ReadStatus::kOk) return status;
  }
}

ReadStatus Connection::ReadSome(std::size_t max, std::string* data) {
  // The socket is read only when the buffer is empty, so the result may be shorter than max.
  if (buffer_.empty()) {
    if (const ReadStatus status = FillBuffer(); status != ReadStatus::kOk) return status;
  }
  const std::size_t take = std::min(max, buffer_.size());
  data->assign(buffer_, 0, take);
  buffer_.erase(0, take);
  return ReadStatus::kOk;
}

bool Connection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // Each send first waits up to kIdleLimit for the socket to become writable, so a peer that
    // stopped reading fails the send instead of blocking it.
    const int ready = WaitFor(fd_, POLLOUT, kIdleLimit);
    if (ready <= 0) {
      last_error_ = ready == 0 ? "peer stopped reading" : std::strerror(errno);
      return false;
    }
    const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      last_error_ = std::strerror(errno);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// A piece of 0 means a single send; 13 bytes with piece 4 go as 4, 4, 4 and 1, with three gaps.
bool Connection::SendInPieces(std::string_view bytes, std::size_t piece) {
  if (piece == 0) return Send(bytes);
  while (!bytes.empty()) {
    const std::size_t take = std::min(piece, bytes.size());
    if (!Send(bytes.substr(0, take))) return false;
    bytes.remove_prefix(take);
    if (!bytes.empty()) std::this_thread::sleep_for(kPieceGap);
  }
  return true;
}

bool Connection::PeerClosedWithin(std::chrono::milliseconds wait) {
  // Pending data is read and thrown away; only end of stream or a hard error counts as closed.
  if (WaitFor(fd_, POLLIN, wait) <= 0) return false;
  char discarded[4096];
  const ssize_t got = recv(fd_, discarded, sizeof discarded, MSG_DONTWAIT);
  return got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN);
}

void Connection::CloseOrderly() {
  // SHUT_WR sends the end of stream before the descriptor is closed.
  shutdown(fd_, SHUT_WR);
  close(fd_);
  fd_ = -1;
}

void Connection::Reset() {
  // A zero linger time makes close abort the connection with a reset, which the test client sees
  // as ECONNRESET.
  const linger abort_on_close{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
  close(fd_);
  fd_ = -1;
}

}  // namespace ps::terminal
