// One ICMP echo exchange with an IPv4 host, over a raw socket where the process may open one
// (root or CAP_NET_RAW) and over the kernel's unprivileged ping socket otherwise.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace ps {

enum class EchoSocketKind {
  kRawOrDatagram,  // raw socket, falling back to the ping socket when raw is not permitted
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

// An open ICMP socket with the echo identifier that marks its own replies. Replies to anyone
// else (a raw socket sees every ICMP message the host receives) are passed over.
class IcmpEchoSocket {
 public:
  explicit IcmpEchoSocket(EchoSocketKind kind);
  ~IcmpEchoSocket();
  IcmpEchoSocket(const IcmpEchoSocket&) = delete;
  IcmpEchoSocket& operator=(const IcmpEchoSocket&) = delete;

  // Sends one echo request with TTL 255 and no payload, then waits until `timeout` after the
  // send for the reply carrying this socket's identifier and `sequence`.
  EchoReply Echo(in_addr destination, std::uint16_t sequence, std::chrono::milliseconds timeout);

 private:
  bool OpenRaw();
  bool OpenDatagram();
  std::string SendRequest(in_addr destination, std::uint16_t sequence);
  EchoReply AwaitReply(std::uint16_t sequence, std::chrono::steady_clock::time_point sent_at,
                       std::chrono::milliseconds timeout);
  bool ReadMatchingReply(std::uint16_t sequence, EchoReply* reply);

  int fd_ = -1;
  bool raw_ = false;
  std::uint16_t identifier_ = 0;
  std::string open_error_;
};

}  // namespace ps
