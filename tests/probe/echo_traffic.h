// ICMP traffic of other parties on loopback while the probe runs: a second pinger with its own
// identifier, forgers of echo replies, and a sniffer of the probe's requests.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace ps::testing {

// A thread sending ICMP over its own raw socket to 127.0.0.1 until stopped, or for at most
// ten seconds so that a stuck probe cannot keep it going forever.
class EchoTraffic {
 public:
  enum class Kind {
    kOwnEchoRequests,  // pings 127.0.0.1 with an identifier of its own
    kNearMissReplies,  // answers each request it sees with replies whose identifier or
                       // sequence is off by one bit, as fast as it can
    kForgedReplies,    // answers each request it sees with replies of the right identifier and
                       // sequence, from 127.0.0.1 whatever the request's destination, as fast
                       // as it can
  };

  explicit EchoTraffic(Kind kind);
  ~EchoTraffic();
  EchoTraffic(const EchoTraffic&) = delete;
  EchoTraffic& operator=(const EchoTraffic&) = delete;

  // Stops the thread; true when it was still running, i.e. had not reached its own limit.
  bool Stop();
  int packets_sent() const { return packets_sent_; }

 private:
  void Run(Kind kind);

  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ran_out_{false};
  std::atomic<int> packets_sent_{0};
  std::thread thread_;
};

struct SeenEchoRequest {
  in_addr destination{};
  int ttl = 0;
  std::size_t icmp_size = 0;
  std::uint16_t sequence = 0;
};

// A raw socket that keeps every echo request it sees until Collect() is called.
class EchoRequestSniffer {
 public:
  EchoRequestSniffer();
  ~EchoRequestSniffer();
  EchoRequestSniffer(const EchoRequestSniffer&) = delete;
  EchoRequestSniffer& operator=(const EchoRequestSniffer&) = delete;

  std::vector<SeenEchoRequest> Collect();

 private:
  int fd_ = -1;
};

}  // namespace ps::testing
