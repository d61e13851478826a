// Runs the echo probe inside a private network namespace whose ICMP settings the test controls,
// capturing what it prints.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "probe/echo_probe.h"

namespace ps::testing {

struct ProbeRun {
  bool answered = false;
  std::string output;
  std::vector<std::string> lines;
};

class ProbeInNamespaceTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Writes one of the namespace's own net.ipv4 settings, e.g. "icmp_echo_ignore_all".
  static void SetIpv4Sysctl(const std::string& name, const std::string& value);
  static void IgnoreEchoRequests() { SetIpv4Sysctl("icmp_echo_ignore_all", "1"); }
  static void OpenPingSocketsToRoot() { SetIpv4Sysctl("ping_group_range", "0 0"); }

  static ProbeRun Run(const std::string& name, const EchoProbeOptions& options,
                      bool debug_output = true);

  // Options that record the pauses instead of sleeping, with a short per-try timeout.
  EchoProbeOptions QuickOptions(EchoSocketKind kind);

  std::vector<std::chrono::milliseconds> pauses_;
};

// Reply line as the probe prints it; the round-trip time on loopback is whatever it is.
std::string ReplyLinePattern(const std::string& responder, int ttl);
inline constexpr const char* kNothingCameBackLine =
    "Antwort von 0.0.0.0: Zeit=0 ms, Time to Live=0 ms";

}  // namespace ps::testing
