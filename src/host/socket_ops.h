// Thin wrappers over the POSIX socket calls the client connection needs, each returning an errno
// value instead of setting errno, so the connection's error paths read as plain data flow.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <string>

namespace ps::socket_ops {

// A fresh non-blocking IPv4 stream socket, or -1 with errno set.
int OpenStreamSocket();

// Bytes the kernel holds ready to read; 0 when it cannot tell.
int ReadyByteCount(int fd);

// The error pending on the socket (SO_ERROR), which reading clears; 0 when none.
int TakePendingError(int fd);

// What a peek at the receive side finds without consuming anything.
enum class PeekResult { kData, kNothingYet, kEndOfStream, kFailed };
PeekResult PeekReceiveSide(int fd, int* error_number);

// True when `fd` reports any of `events` (or an error or hang-up) within `timeout`.
bool PollOne(int fd, short events, std::chrono::milliseconds timeout);

// Errors that are the outcome of a connect attempt (refused, unreachable, ...), as opposed to a
// connect that could not be issued at all.
bool IsConnectOutcome(int error_number);

// Parses a dotted IPv4 address; false when it is not one.
bool ParseDottedAddress(const std::string& text, in_addr* address);

}  // namespace ps::socket_ops
