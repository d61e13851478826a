// One ICMP echo exchange with an IPv4 host, over the kernel's unprivileged ping socket where the
// system allows it and over a raw socket (CAP_NET_RAW) otherwise.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "host/clock.h"

namespace ps {

enum class EchoSocketKind {
  kDatagramOrRaw,  // ping socket, falling back to a raw socket where ping sockets are refused
  kRaw,
  kDatagram,
};

// Status numbers of a try without an echo reply, in the range the echo service of the original
// platform uses for its own failures.
inline constexpr std::uint32_t kEchoStatusSuccess = 0;
inline constexpr std::uint32_t kEchoStatusTimedOut = 11010;
inline constexpr std::uint32_t kEchoStatusFailed = 11050;

struct EchoReply {
  in_addr responder{};  // 0.0.0.0 when nothing came back
  std::uint32_t status = kEchoStatusFailed;
  std::uint32_t round_trip_ms = 0;
  std::uint32_t ttl = 0;
  std::string failure;  // why a try could not be made; empty otherwise
};

// An open ICMP socket with the echo identifier that marks its own replies. A reply counts only when
// it comes from the probed address and carries the request's identifier and sequence; anything
// else (a raw socket sees every ICMP message the host receives) is passed over.
class IcmpEchoSocket {
 public:
  // The try's deadline is read on `clock`, which must outlive the socket.
  explicit IcmpEchoSocket(EchoSocketKind kind, const MonotonicClock& clock = SystemClock());
  ~IcmpEchoSocket();
  IcmpEchoSocket(const IcmpEchoSocket&) = delete;
  IcmpEchoSocket& operator=(const IcmpEchoSocket&) = delete;

  // Sends one echo request with TTL 255 and no payload, then waits until `timeout` after the
  // send for the reply from `destination` carrying this socket's identifier and `sequence`.
  EchoReply Echo(in_addr destination, std::uint16_t sequence, std::chrono::milliseconds timeout);

 private:
  using TimePoint = MonotonicClock::time_point;

  bool OpenRaw();
  bool OpenDatagram();
  std::string SendRequest(in_addr destination, std::uint16_t sequence);
  EchoReply AwaitReply(in_addr destination, std::uint16_t sequence, TimePoint sent_at,
                       std::chrono::milliseconds timeout);
  bool ReadMatchingReply(in_addr destination, std::uint16_t sequence, EchoReply* reply);

  const MonotonicClock& clock_;
  int fd_ = -1;
  bool raw_ = false;
  std::uint16_t identifier_ = 0;
  std::string open_error_;
};

}  // namespace ps
