#include "probe/privilege.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace ps::testing {
namespace {

constexpr const char* kNone = "0000000000000000";
constexpr const char* kNetRawOnly = "0000000000002000";  // bit 13

// The four capability sets of this (single-threaded) process as /proc shows them.
std::string CapabilitySets() {
  std::ifstream status("/proc/self/status");
  std::string sets;
  for (std::string line; std::getline(status, line);) {
    for (const char* name : {"CapInh:", "CapPrm:", "CapEff:", "CapAmb:"}) {
      if (line.rfind(name, 0) == 0) sets += line + "\n";
    }
  }
  return sets;
}

std::string Sets(const char* inheritable, const char* permitted, const char* effective,
                 const char* ambient) {
  return std::string("CapInh:\t") + inheritable + "\nCapPrm:\t" + permitted + "\nCapEff:\t" +
         effective + "\nCapAmb:\t" + ambient + "\n";
}

std::string TryRawSocket() {
  const int fd = OpenSocketWithNetRaw(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return std::string("raw socket refused: ") + std::strerror(errno) + "\n";
  ::close(fd);
  return "raw socket opened\n";
}

// Sets this thread's permitted and effective sets to `permitted`, inheritable to `inheritable`.
bool SetCapabilities(std::uint64_t permitted, std::uint64_t inheritable) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  for (int i = 0; i < 2; ++i) {
    data[i].permitted = data[i].effective = static_cast<std::uint32_t>(permitted >> (32 * i));
    data[i].inheritable = static_cast<std::uint32_t>(inheritable >> (32 * i));
  }
  return ::syscall(SYS_capset, &header, data) == 0;
}

// Runs `steps` in a forked child and returns what they wrote: the changes are for good, and the
// test process keeps its own rights for the tests after this one.
std::string InChild(const std::function<std::string()>& steps) {
  int channel[2];
  if (::pipe(channel) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(channel[0]);
    const std::string text = steps();
    const bool written =
        ::write(channel[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(channel[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    text += "child ended with " + std::to_string(status) + "\n";
  return text;
}

class PrivilegeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start from every capability";
  }
};

// The program's whole course: whatever it was started with (here root's sets and an ambient
// CAP_NET_RAW), it keeps CAP_NET_RAW as permitted only, has it effective for the socket() call
// alone, and holds nothing at all once it has given up.
TEST_F(PrivilegeTest, NetRawIsKeptAsPermittedOnlyAndGoneAfterGivingUp) {
  const std::string transcript = InChild([] {
    const std::uint64_t net_raw = std::uint64_t{1} << CAP_NET_RAW;
    const std::uint64_t net_admin = std::uint64_t{1} << CAP_NET_ADMIN;
    if (!SetCapabilities(net_raw | net_admin | (std::uint64_t{1} << CAP_SYS_ADMIN),
                         net_raw | net_admin) ||
        ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_NET_RAW, 0, 0) != 0) {
      return std::string("setting up the start failed: ") + std::strerror(errno);
    }
    std::string text = "start\n" + CapabilitySets();
    KeepOnlyEchoPrivilege();
    text += "kept\n" + CapabilitySets();
    text += TryRawSocket();
    text += CapabilitySets();
    GiveUpPrivileges();
    text += "given up\n" + CapabilitySets();
    text += TryRawSocket();
    return text;
  });

  EXPECT_EQ(transcript,
            "start\n" +
                Sets("0000000000003000", "0000000000203000", "0000000000203000", kNetRawOnly) +
                "kept\n" + Sets(kNone, kNetRawOnly, kNone, kNone) + "raw socket opened\n" +
                Sets(kNone, kNetRawOnly, kNone, kNone) + "given up\n" +
                Sets(kNone, kNone, kNone, kNone) + "raw socket refused: Operation not permitted\n");
}

TEST_F(PrivilegeTest, StartedWithoutNetRawNothingIsKept) {
  const std::string transcript = InChild([] {
    if (!SetCapabilities(std::uint64_t{1} << CAP_CHOWN, 0)) return std::string("capset failed");
    KeepOnlyEchoPrivilege();
    return CapabilitySets() + TryRawSocket();
  });

  EXPECT_EQ(transcript,
            Sets(kNone, kNone, kNone, kNone) + "raw socket refused: Operation not permitted\n");
}

// Code that runs the probe without the program's start (a test harness as root) keeps its rights,
// an effective CAP_NET_RAW included.
TEST_F(PrivilegeTest, WithoutTheStartNothingIsGivenUp) {
  const std::string transcript = InChild([] {
    const std::string before = CapabilitySets();
    std::string text = TryRawSocket();
    GiveUpPrivileges();
    text += CapabilitySets() == before ? "unchanged\n" : "changed:\n" + CapabilitySets();
    return text + TryRawSocket();
  });

  EXPECT_EQ(transcript, "raw socket opened\nunchanged\nraw socket opened\n");
}

}  // namespace
}  // namespace ps::testing
