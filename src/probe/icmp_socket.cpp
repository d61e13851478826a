#include "probe/icmp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
// After netinet/in.h, whose definitions the kernel header then leaves alone.
#include <linux/filter.h>
#include <linux/icmp.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <random>

#include "probe/privilege.h"

namespace ps {

namespace {

constexpr int kRequestTtl = 255;
constexpr std::size_t kEchoHeaderSize = 8;
constexpr std::size_t kMinIpHeaderSize = 20;
// Large enough for any IPv4 datagram on the usual links; longer ones are cut and still parsed.
constexpr std::size_t kReceiveBufferSize = 2048;

std::string ErrnoText(const std::string& what) {
  const int error = errno;
  return what + ": " + std::strerror(error);
}

EchoReply Failure(const std::string& what) {
  EchoReply failed;
  failed.status = kEchoStatusFailed;
  failed.failure = what;
  return failed;
}

std::uint16_t ReadBigEndian16(const unsigned char* bytes) {
  return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

void WriteBigEndian16(std::uint16_t value, unsigned char* bytes) {
  bytes[0] = static_cast<unsigned char>(value >> 8);
  bytes[1] = static_cast<unsigned char>(value & 0xFF);
}

std::uint16_t InternetChecksum(const unsigned char* bytes, std::size_t size) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) sum += ReadBigEndian16(bytes + i);
  if (size % 2 != 0) sum += static_cast<std::uint32_t>(bytes[size - 1]) << 8;
  while ((sum >> 16) != 0) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

std::array<unsigned char, kEchoHeaderSize> BuildEchoRequest(std::uint16_t identifier,
                                                            std::uint16_t sequence) {
  std::array<unsigned char, kEchoHeaderSize> request{};
  request[0] = ICMP_ECHO;
  WriteBigEndian16(identifier, &request[4]);
  WriteBigEndian16(sequence, &request[6]);
  WriteBigEndian16(InternetChecksum(request.data(), request.size()), &request[2]);
  return request;
}

bool IsEchoReplyTo(const unsigned char* icmp, std::size_t size, std::uint16_t identifier,
                   std::uint16_t sequence) {
  return size >= kEchoHeaderSize && icmp[0] == ICMP_ECHOREPLY && icmp[1] == 0 &&
         ReadBigEndian16(icmp + 4) == identifier && ReadBigEndian16(icmp + 6) == sequence;
}

std::uint16_t RandomIdentifier() {
  std::random_device source;
  return static_cast<std::uint16_t>(source() & 0xFFFF);
}

// The TTL control message that IP_RECVTTL attaches to each datagram, or 0 when it is missing.
std::uint32_t TtlFromControlMessages(msghdr* message) {
  for (cmsghdr* control = CMSG_FIRSTHDR(message); control != nullptr;
       control = CMSG_NXTHDR(message, control)) {
    if (control->cmsg_level == IPPROTO_IP && control->cmsg_type == IP_TTL) {
      int ttl = 0;
      std::memcpy(&ttl, CMSG_DATA(control), sizeof ttl);
      return static_cast<std::uint32_t>(ttl);
    }
  }
  return 0;
}

// Keeps a raw socket's receive queue for echo replies with our identifier, so that a flood of
// other ICMP traffic cannot fill it and push our own reply out.
void AcceptOnlyEchoRepliesTo(int fd, std::uint16_t identifier) {
  std::array<sock_filter, 7> program{{
      BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),  // X = length of the IP header
      BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),   // A = ICMP type
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_ECHOREPLY, 0, 3),
      BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),  // A = identifier
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identifier, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFF),
      BPF_STMT(BPF_RET | BPF_K, 0),
  }};
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof filter);
}

}  // namespace

IcmpEchoSocket::IcmpEchoSocket(EchoSocketKind kind, const MonotonicClock& clock) : clock_(clock) {
  switch (kind) {
    case EchoSocketKind::kDatagramOrRaw:
      if (!OpenDatagram()) {
        const std::string datagram_error = open_error_;
        if (!OpenRaw()) open_error_ = datagram_error + "; " + open_error_;
      }
      break;
    case EchoSocketKind::kRaw:
      OpenRaw();
      break;
    case EchoSocketKind::kDatagram:
      OpenDatagram();
      break;
  }
}

IcmpEchoSocket::~IcmpEchoSocket() {
  if (fd_ >= 0) ::close(fd_);
}

bool IcmpEchoSocket::OpenRaw() {
  const int fd = OpenSocketWithNetRaw(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    open_error_ = ErrnoText("raw ICMP socket");
    return false;
  }
  if (::setsockopt(fd, IPPROTO_IP, IP_TTL, &kRequestTtl, sizeof kRequestTtl) != 0) {
    open_error_ = ErrnoText("setting TTL on raw ICMP socket");
    ::close(fd);
    return false;
  }
  fd_ = fd;
  raw_ = true;
  identifier_ = RandomIdentifier();
  // Best effort: the checks on each message read do not depend on it.
  AcceptOnlyEchoRepliesTo(fd_, identifier_);
  return true;
}

bool IcmpEchoSocket::OpenDatagram() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    open_error_ = ErrnoText("ICMP datagram socket (see net.ipv4.ping_group_range)");
    return false;
  }
  const int on = 1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  socklen_t local_size = sizeof local;
  // The kernel owns the identifier of a ping socket: binding picks it, getsockname tells it.
  const bool ready = ::setsockopt(fd, IPPROTO_IP, IP_TTL, &kRequestTtl, sizeof kRequestTtl) == 0 &&
                     ::setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on) == 0 &&
                     ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) == 0;
  if (!ready) {
    open_error_ = ErrnoText("preparing ICMP datagram socket");
    ::close(fd);
    return false;
  }
  fd_ = fd;
  raw_ = false;
  identifier_ = ntohs(local.sin_port);
  return true;
}

EchoReply IcmpEchoSocket::Echo(in_addr destination, std::uint16_t sequence,
                               std::chrono::milliseconds timeout) {
  if (fd_ < 0) return Failure(open_error_);
  const std::string send_error = SendRequest(destination, sequence);
  if (!send_error.empty()) return Failure(send_error);
  return AwaitReply(destination, sequence, clock_.Now(), timeout);
}

// Returns why the request could not be sent, or an empty text.
std::string IcmpEchoSocket::SendRequest(in_addr destination, std::uint16_t sequence) {
  const auto request = BuildEchoRequest(identifier_, sequence);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr = destination;
  const ssize_t sent = ::sendto(fd_, request.data(), request.size(), 0,
                                reinterpret_cast<const sockaddr*>(&to), sizeof to);
  if (sent == static_cast<ssize_t>(request.size())) return {};
  const char* reason = sent < 0 ? std::strerror(errno) : "short write";
  return std::string("sending echo request to ") + inet_ntoa(destination) + ": " + reason;
}

// One deadline for the whole try: messages that are not the awaited reply only shorten the
// remaining wait, they never restart it.
EchoReply IcmpEchoSocket::AwaitReply(in_addr destination, std::uint16_t sequence, TimePoint sent_at,
                                     std::chrono::milliseconds timeout) {
  using std::chrono::ceil;
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  const auto deadline = sent_at + timeout;
  for (;;) {
    const auto now = clock_.Now();
    if (now >= deadline) {
      EchoReply timed_out;
      timed_out.status = kEchoStatusTimedOut;
      return timed_out;
    }
    pollfd watch{fd_, POLLIN, 0};
    const int ready =
        ::poll(&watch, 1, static_cast<int>(ceil<milliseconds>(deadline - now).count()));
    if (ready < 0 && errno != EINTR) return Failure(ErrnoText("waiting for echo reply"));
    if (ready <= 0) continue;
    EchoReply reply;
    if (ReadMatchingReply(destination, sequence, &reply)) {
      const auto elapsed = clock_.Now() - sent_at;
      reply.round_trip_ms =
          static_cast<std::uint32_t>(duration_cast<milliseconds>(elapsed).count());
      return reply;
    }
    if (!reply.failure.empty()) return reply;
  }
}

// Reads one message; true when it is the awaited echo reply, false when it is anything else or
// nothing was there after all (then `reply->failure` tells a read error apart). Anyone on the
// path can send an echo reply with our identifier and sequence, so the sender must be the probed
// address as well.
bool IcmpEchoSocket::ReadMatchingReply(in_addr destination, std::uint16_t sequence,
                                       EchoReply* reply) {
  std::array<unsigned char, kReceiveBufferSize> buffer;
  alignas(cmsghdr) std::array<unsigned char, CMSG_SPACE(sizeof(int))> control;
  sockaddr_in from{};
  iovec data{buffer.data(), buffer.size()};
  msghdr message{};
  message.msg_name = &from;
  message.msg_namelen = sizeof from;
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control.data();
  message.msg_controllen = control.size();
  const ssize_t received = ::recvmsg(fd_, &message, MSG_DONTWAIT);
  if (received < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      *reply = Failure(ErrnoText("receiving echo reply"));
    }
    return false;
  }
  const auto size = static_cast<std::size_t>(received);
  const unsigned char* icmp = buffer.data();
  std::size_t icmp_size = size;
  std::uint32_t ttl = 0;
  if (raw_) {
    if (size < kMinIpHeaderSize) return false;
    const std::size_t header_size = static_cast<std::size_t>(buffer[0] & 0x0F) * 4;
    if (header_size < kMinIpHeaderSize || header_size > size) return false;
    ttl = buffer[8];
    icmp += header_size;
    icmp_size -= header_size;
  } else {
    ttl = TtlFromControlMessages(&message);
  }
  const bool from_destination = message.msg_namelen >= sizeof from && from.sin_family == AF_INET &&
                                from.sin_addr.s_addr == destination.s_addr;
  if (!from_destination || !IsEchoReplyTo(icmp, icmp_size, identifier_, sequence)) return false;
  reply->responder = from.sin_addr;
  reply->status = kEchoStatusSuccess;
  reply->ttl = ttl;
  return true;
}

}  // namespace ps
