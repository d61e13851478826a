/*
 * Wraps single POSIX socket calls for the client connection, returning outcomes or errno values as
 * plain data; no state is kept between calls.
 */
#include "host/socket_ops.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace ps::socket_ops {

int OpenStreamSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

int ReadyByteCount(int fd) {
  int count = 0;
  // A failed ioctl reads as nothing ready, and max drops a negative count.
  if (::ioctl(fd, FIONREAD, &count) != 0) return 0;
  return std::max(count, 0);
}

int TakePendingError(int fd) {
  int error_number = 0;
  socklen_t length = sizeof error_number;
  // When getsockopt itself fails, its own errno is returned in place of the socket's pending
  // error.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error_number, &length) != 0) return errno;
  return error_number;
}

PeekResult PeekReceiveSide(int fd, int* error_number) {
  char byte;
  const ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (got > 0) return PeekResult::kData;
  if (got == 0) return PeekResult::kEndOfStream;
  // A would-block or interrupted peek means no data yet, not a failure; only other errors reach
  // error_number.
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return PeekResult::kNothingYet;
  *error_number = errno;
  return PeekResult::kFailed;
}

bool PollOne(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd entry{fd, events, 0};
  // Clamped so a negative timeout does not wait and a huge one fits the int that poll takes.
  const int timeout_ms = static_cast<int>(std::clamp<long long>(timeout.count(), 0, 1 << 30));
  return ::poll(&entry, 1, timeout_ms) > 0 && entry.revents != 0;
}

bool IsConnectOutcome(int error_number) {
  switch (error_number) {
    case ECONNREFUSED:
    case ECONNRESET:
    case ETIMEDOUT:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
      return true;
    default:
      return false;
  }
}

bool ParseDottedAddress(const std::string& text, in_addr* address) {
  return ::inet_pton(AF_INET, text.c_str(), address) == 1;
}

}  // namespace ps::socket_ops
