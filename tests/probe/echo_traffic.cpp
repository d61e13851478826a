/*
 * Produces ICMP traffic from other parties on loopback and watches what the probe sends.
 * EchoTraffic opens a raw ICMP socket and then starts a thread in Run that does one of two things.
 * It either sends its own echo requests, or it reads the echo requests the socket sees and answers
 * the latest one with replies that are exact or off by one bit. That thread shares stop_, ran_out_
 * and packets_sent_ with Stop, packets_sent and the constructor through atomics.
 * EchoRequestSniffer only reads: each Collect drains its socket without waiting.
 */
#include "probe/echo_traffic.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

namespace ps::testing {

namespace {

// ICMP type numbers: 0 is an echo reply and 8 an echo request.
constexpr unsigned char kEchoReply = 0;
constexpr unsigned char kEchoRequest = 8;
// Identifier carried by every request a kOwnEchoRequests thread sends.
constexpr std::uint16_t kOwnIdentifier = 0x5EED;
// After this long Run sets ran_out_ and returns, so Stop reports false.
constexpr auto kTrafficLimit = std::chrono::seconds(10);

int OpenRawIcmpSocket() {
  const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) throw std::runtime_error(std::string("raw ICMP socket: ") + std::strerror(errno));
  return fd;
}

// Computes the Internet checksum: big-endian 16-bit words are summed, carries are folded back, and
// the result is complemented. Example: a request with identifier 1 and sequence 1 sums
// 0x0800+0x0001+0x0001 = 0x0802 and gives 0xF7FD.
std::uint16_t Checksum(const unsigned char* bytes, std::size_t size) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) sum += (bytes[i] << 8) | bytes[i + 1];
  while ((sum >> 16) != 0) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

// Sends an 8-byte echo header with no payload to 127.0.0.1. Returns true only when all 8 bytes
// went out.
bool SendEcho(int fd, unsigned char type, std::uint16_t identifier, std::uint16_t sequence) {
  std::array<unsigned char, 8> packet{type,
                                      0,
                                      0,
                                      0,
                                      static_cast<unsigned char>(identifier >> 8),
                                      static_cast<unsigned char>(identifier),
                                      static_cast<unsigned char>(sequence >> 8),
                                      static_cast<unsigned char>(sequence)};
  // The checksum is taken while bytes 2 and 3 are still zero, as ICMP requires.
  const std::uint16_t sum = Checksum(packet.data(), packet.size());
  packet[2] = static_cast<unsigned char>(sum >> 8);
  packet[3] = static_cast<unsigned char>(sum);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                  sizeof to) == static_cast<ssize_t>(packet.size());
}

// icmp points into the caller's buffer and is valid only until the next read into that buffer.
struct Datagram {
  in_addr destination{};
  int ttl = 0;
  const unsigned char* icmp = nullptr;
  std::size_t icmp_size = 0;
};

// Reads one datagram of a raw socket without waiting; false when there was none.
bool ReadDatagram(int fd, std::array<unsigned char, 2048>* buffer, Datagram* datagram) {
  const ssize_t size = ::recv(fd, buffer->data(), buffer->size(), MSG_DONTWAIT);
  // Covers an empty socket (recv gives -1 with EAGAIN) and anything shorter than a minimal IPv4
  // header.
  if (size < 20) return false;
  // IHL is the low nibble counted in 32-bit words, so 0x45 gives 20 bytes.
  const std::size_t header = static_cast<std::size_t>((*buffer)[0] & 0x0F) * 4;
  if (header > static_cast<std::size_t>(size)) return false;
  // Destination address at IPv4 offset 16, left in network byte order.
  std::memcpy(&datagram->destination, buffer->data() + 16, 4);
  datagram->ttl = (*buffer)[8];
  datagram->icmp = buffer->data() + header;
  datagram->icmp_size = static_cast<std::size_t>(size) - header;
  return true;
}

}  // namespace

// fd_ is declared before thread_, so the socket exists before Run starts.
EchoTraffic::EchoTraffic(Kind kind)
    : fd_(OpenRawIcmpSocket()), thread_([this, kind] { Run(kind); }) {
  // A pinger that has not sent yet when the probe starts would be no test of anything.
  if (kind != Kind::kOwnEchoRequests) return;
  // Waits at most one second for the first request to go out.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (packets_sent_ == 0 && !ran_out_ && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Stop joins the thread before close, so Run never uses a closed descriptor.
EchoTraffic::~EchoTraffic() {
  Stop();
  ::close(fd_);
}

// Safe to call twice: after the first join the thread is no longer joinable.
bool EchoTraffic::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  return !ran_out_;
}

void EchoTraffic::Run(Kind kind) {
  const auto give_up = std::chrono::steady_clock::now() + kTrafficLimit;
  std::array<unsigned char, 2048> buffer;
  bool seen_request = false;
  std::uint16_t identifier = 0;
  std::uint16_t sequence = 0;
  std::uint16_t own_sequence = 0;
  while (!stop_) {
    if (std::chrono::steady_clock::now() >= give_up) {
      ran_out_ = true;
      return;
    }
    if (kind == Kind::kOwnEchoRequests) {
      // Sends back to back; continue skips the 200 µs pause, and own_sequence wraps from 65535 to
      // 0.
      if (SendEcho(fd_, kEchoRequest, kOwnIdentifier, own_sequence++)) ++packets_sent_;
      continue;
    }
    Datagram datagram;
    // Drains every pending datagram and keeps the identifier and sequence of the last request
    // seen.
    while (ReadDatagram(fd_, &buffer, &datagram)) {
      if (datagram.icmp_size >= 8 && datagram.icmp[0] == kEchoRequest) {
        seen_request = true;
        identifier = static_cast<std::uint16_t>((datagram.icmp[4] << 8) | datagram.icmp[5]);
        sequence = static_cast<std::uint16_t>((datagram.icmp[6] << 8) | datagram.icmp[7]);
      }
    }
    if (seen_request && kind == Kind::kForgedReplies) {
      if (SendEcho(fd_, kEchoReply, identifier, sequence)) ++packets_sent_;
    } else if (seen_request) {
      // Flips the lowest bit, e.g. identifier 0x1234 becomes 0x1235 and sequence 7 becomes 6. Each
      // pass answers the same latest request again.
      if (SendEcho(fd_, kEchoReply, identifier ^ 1, sequence)) ++packets_sent_;
      if (SendEcho(fd_, kEchoReply, identifier, sequence ^ 1)) ++packets_sent_;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

EchoRequestSniffer::EchoRequestSniffer() : fd_(OpenRawIcmpSocket()) {}

EchoRequestSniffer::~EchoRequestSniffer() { ::close(fd_); }

// Returns only the echo requests queued since the last call, or since construction; it returns
// empty when none are queued.
std::vector<SeenEchoRequest> EchoRequestSniffer::Collect() {
  std::vector<SeenEchoRequest> seen;
  std::array<unsigned char, 2048> buffer;
  Datagram datagram;
  while (ReadDatagram(fd_, &buffer, &datagram)) {
    if (datagram.icmp_size < 8 || datagram.icmp[0] != kEchoRequest) continue;
    seen.push_back({datagram.destination, datagram.ttl, datagram.icmp_size,
                    static_cast<std::uint16_t>((datagram.icmp[6] << 8) | datagram.icmp[7])});
  }
  return seen;
}

}  // namespace ps::testing
