/*
 * Tests the probe inside a private network namespace. SetUp enters the namespace or skips the
 * test, so SetIpv4Sysctl changes only that namespace's /proc settings. Run captures the probe's
 * stdout and splits it into lines. QuickOptions records pauses into pauses_ and does not sleep.
 */
#include "probe/probe_fixture.h"

#include <fstream>
#include <sstream>

#include "support/netns.h"

namespace ps::testing {

void ProbeInNamespaceTest::SetUp() {
  std::string error;
  if (!EnterPrivateNetworkNamespace(&error)) GTEST_SKIP() << error;
}

void ProbeInNamespaceTest::SetIpv4Sysctl(const std::string& name, const std::string& value) {
  const std::string path = "/proc/sys/net/ipv4/" + name;
  std::ofstream file(path);
  file << value << '\n';
  file.close();
  // close comes first, so a failed flush is also caught by the check.
  ASSERT_TRUE(file) << "cannot write " << path;
}

ProbeRun ProbeInNamespaceTest::Run(const std::string& name, const EchoProbeOptions& options,
                                   bool debug_output) {
  ProbeRun run;
  ::testing::internal::CaptureStdout();
  run.answered = ExecPing(name, debug_output, options);
  run.output = ::testing::internal::GetCapturedStdout();
  std::istringstream stream(run.output);
  for (std::string line; std::getline(stream, line);) run.lines.push_back(line);
  return run;
}

EchoProbeOptions ProbeInNamespaceTest::QuickOptions(EchoSocketKind kind) {
  EchoProbeOptions options;
  options.timeout = std::chrono::milliseconds(300);
  // Captures this fixture, so the options must not outlive it.
  options.sleep = [this](std::chrono::milliseconds pause) { pauses_.push_back(pause); };
  options.socket_kind = kind;
  return options;
}

std::string ReplyLinePattern(const std::string& responder, int ttl) {
  std::string escaped;
  for (char c : responder) {
    // Dots are escaped so the regex matches them literally, e.g. 127\.0\.0\.1.
    if (c == '.') escaped += '\\';
    escaped += c;
  }
  return "^Antwort von " + escaped + ": Zeit=[0-9]+ ms, Time to Live=" + std::to_string(ttl) +
         " ms$";
}

}  // namespace ps::testing
