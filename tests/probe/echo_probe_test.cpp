/*
 * Tests the ICMP echo probe inside a network namespace fixture, checking the lines it prints, its
 * result, the pauses it asks for and the requests it sends. Tests combine sysctl changes such as
 * the reply TTL and ignoring echo requests with helper traffic that sends competing or forged
 * replies, a sniffer of outgoing requests, and changes to CAP_NET_RAW on one thread to reach each
 * socket kind and each failure status. Expected names come from the C resolver, a reference
 * independent of the probe's own lookup.
 */
#include "probe/echo_probe.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <thread>

#include "probe/echo_traffic.h"
#include "probe/probe_fixture.h"

namespace ps::testing {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

// Replies on loopback carry the namespace's default TTL; an unusual one shows it was read from
// the reply rather than assumed.
constexpr int kReplyTtl = 77;

// Readable names for the socket kinds in generated test names and traces; the '?' after the switch
// covers values outside the enumeration.
const char* KindName(EchoSocketKind kind) {
  switch (kind) {
    case EchoSocketKind::kDatagramOrRaw:
      return "DatagramOrRaw";
    case EchoSocketKind::kRaw:
      return "Raw";
    case EchoSocketKind::kDatagram:
      return "Datagram";
  }
  return "?";
}

// The official name by the resolver calls of the original, as an oracle independent of the probe.
std::string OfficialNameOf(const std::string& name) {
  in_addr address{};
  // inet_aton also accepts short forms such as 127.5; an address is looked up in reverse and a
  // name forward, and either lookup failing falls back to the text as given.
  if (::inet_aton(name.c_str(), &address) != 0) {
    const hostent* entry = ::gethostbyaddr(&address, sizeof address, AF_INET);
    return entry != nullptr ? entry->h_name : name;
  }
  const hostent* entry = ::gethostbyname(name.c_str());
  return entry != nullptr ? entry->h_name : name;
}

std::optional<std::string> LoopbackAddressWithoutReverseName() {
  for (int last = 2; last < 255; ++last) {
    const std::string text = "127.0.0." + std::to_string(last);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_aton(text.c_str(), &address.sin_addr);
    char name[NI_MAXHOST];
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, name,
                      sizeof name, nullptr, 0, NI_NAMEREQD) != 0) {
      return text;
    }
  }
  return std::nullopt;
}

// Without its address, loopback has no route to 127.0.0.1 and every send fails at once.
void RemoveLoopbackAddress() {
  // SIOCSIFADDR needs a socket to act through; any IPv4 datagram socket will do.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  ifreq request{};
  // The zeroed request and the copy limit of IFNAMSIZ - 1 keep the interface name NUL-terminated.
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  sockaddr_in none{};
  none.sin_family = AF_INET;
  std::memcpy(&request.ifr_addr, &none, sizeof none);
  ASSERT_EQ(::ioctl(fd, SIOCSIFADDR, &request), 0) << std::strerror(errno);
  ::close(fd);
}

enum class NetRaw {
  kAbsent,         // as for an ordinary user's process
  kPermittedOnly,  // as the program keeps it from its start
};

// Version 3 headers come with two data structs per call, hence the two-element arrays; pid 0 means
// the calling thread.
__user_cap_header_struct CapabilityHeader() { return {_LINUX_CAPABILITY_VERSION_3, 0}; }

bool NetRawEffectiveOnThisThread() {
  __user_cap_header_struct header = CapabilityHeader();
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return true;  // as bad as it gets
  // CAP_TO_INDEX picks which of the two structs holds the bit, and CAP_TO_MASK the bit within it.
  return (data[CAP_TO_INDEX(CAP_NET_RAW)].effective & CAP_TO_MASK(CAP_NET_RAW)) != 0;
}

// Runs `body` on a thread whose CAP_NET_RAW is as `net_raw` says (capabilities belong to a thread,
// so the test process keeps its own). Returns whether CAP_NET_RAW was effective on that thread
// once `body` was done.
template <typename Body>
bool RunWithNetRaw(NetRaw net_raw, Body body) {
  // Starts true, so a worker that stops at a failed ASSERT before measuring reports the capability
  // as still effective and fails callers that expect false.
  bool effective_afterwards = true;
  std::thread worker([&] {
    __user_cap_header_struct header = CapabilityHeader();
    __user_cap_data_struct data[2]{};
    ASSERT_EQ(::syscall(SYS_capget, &header, data), 0);
    // The effective bit is always cleared; permitted is cleared only for kAbsent, so with
    // kPermittedOnly the code under test may still raise the bit itself.
    data[CAP_TO_INDEX(CAP_NET_RAW)].effective &= ~CAP_TO_MASK(CAP_NET_RAW);
    if (net_raw == NetRaw::kAbsent) {
      data[CAP_TO_INDEX(CAP_NET_RAW)].permitted &= ~CAP_TO_MASK(CAP_NET_RAW);
    }
    ASSERT_EQ(::syscall(SYS_capset, &header, data), 0);
    // body runs on this thread, so whatever it does with capabilities stays on this thread.
    body();
    effective_afterwards = NetRawEffectiveOnThisThread();
  });
  // Joining before the read makes the worker's write to effective_afterwards visible here.
  worker.join();
  return effective_afterwards;
}

class AnsweringHostTest
    : public ProbeInNamespaceTest,
      public ::testing::WithParamInterface<std::tuple<std::string, EchoSocketKind>> {};

TEST_P(AnsweringHostTest, ThreeRepliesWithTheirTtlPausesBetweenAndTrue) {
  const auto& [name, kind] = GetParam();
  SetIpv4Sysctl("ip_default_ttl", std::to_string(kReplyTtl));
  OpenPingSocketsToRoot();

  const ProbeRun run = Run(name, QuickOptions(kind));

  EXPECT_TRUE(run.answered);
  const std::string reply = ReplyLinePattern("127.0.0.1", kReplyTtl);
  EXPECT_THAT(run.lines,
              ElementsAre("Ping an " + OfficialNameOf(name) + " [127.0.0.1]", MatchesRegex(reply),
                          MatchesRegex(reply), MatchesRegex(reply)));
  EXPECT_THAT(pauses_, ElementsAre(milliseconds(200), milliseconds(200)));
}

INSTANTIATE_TEST_SUITE_P(NamesAndSockets, AnsweringHostTest,
                         ::testing::Combine(::testing::Values("127.0.0.1", "localhost"),
                                            ::testing::Values(EchoSocketKind::kDatagramOrRaw,
                                                              EchoSocketKind::kRaw,
                                                              EchoSocketKind::kDatagram)),
                         [](const auto& info) {
                           // Test names allow only letters, digits and underscores, so dots become
                           // underscores, as in 127_0_0_1_Raw; two names and three kinds make six
                           // cases.
                           std::string name = std::get<0>(info.param);
                           for (char& c : name) {
                             if (c == '.') c = '_';
                           }
                           return name + "_" + KindName(std::get<1>(info.param));
                         });

class SocketKindTest : public ProbeInNamespaceTest,
                       public ::testing::WithParamInterface<EchoSocketKind> {};

TEST_P(SocketKindTest, FirstTryUnansweredEndsAtOnceWithTimeoutStatusAndFalse) {
  // With no reply to the first try the probe makes no second one: no pause, the nothing-came-back
  // line, the timeout status 11010, and false.
  IgnoreEchoRequests();
  OpenPingSocketsToRoot();

  const ProbeRun run = Run("127.0.0.1", QuickOptions(GetParam()));

  EXPECT_FALSE(run.answered);
  EXPECT_THAT(run.lines, ElementsAre(::testing::StartsWith("Ping an "), kNothingCameBackLine,
                                     "Fehler: IcmpEcho-Status=11010"));
  EXPECT_THAT(pauses_, IsEmpty());
}

TEST_P(SocketKindTest, AnswerThenSilenceStopsAtTheSecondTryAndStillAnswersTrue) {
  SetIpv4Sysctl("ip_default_ttl", std::to_string(kReplyTtl));
  OpenPingSocketsToRoot();
  EchoProbeOptions options = QuickOptions(GetParam());
  // Replacing sleep means this lambda records the pauses itself; it switches on ignoring during
  // the first pause, so try one is answered and try two is not. One reply is enough for true, and
  // the run stops at the second try after one pause.
  options.sleep = [this](milliseconds pause) {
    pauses_.push_back(pause);
    IgnoreEchoRequests();
  };

  const ProbeRun run = Run("127.0.0.1", options);

  EXPECT_TRUE(run.answered);
  EXPECT_THAT(run.lines, ElementsAre(::testing::StartsWith("Ping an "),
                                     MatchesRegex(ReplyLinePattern("127.0.0.1", kReplyTtl)),
                                     kNothingCameBackLine, "Fehler: IcmpEcho-Status=11010"));
  EXPECT_THAT(pauses_, ElementsAre(milliseconds(200)));
}

TEST_P(SocketKindTest, RequestsGoToTheAddressWithTtl255AndNoPayload) {
  OpenPingSocketsToRoot();
  EchoRequestSniffer sniffer;

  ASSERT_TRUE(Run("127.0.0.1", QuickOptions(GetParam())).answered);

  const auto requests = sniffer.Collect();
  ASSERT_EQ(requests.size(), 3u);
  for (const SeenEchoRequest& request : requests) {
    EXPECT_STREQ(::inet_ntoa(request.destination), "127.0.0.1");
    EXPECT_EQ(request.ttl, 255);
    EXPECT_EQ(request.icmp_size, 8u);
  }
  EXPECT_NE(requests[0].sequence, requests[1].sequence);
  EXPECT_NE(requests[1].sequence, requests[2].sequence);
}

TEST_P(SocketKindTest, AnotherPingerAlongsideDoesNotChangeTheOutcome) {
  SetIpv4Sysctl("ip_default_ttl", std::to_string(kReplyTtl));
  OpenPingSocketsToRoot();
  // Echo traffic of another sender runs alongside; the probe must still pick out its own three
  // replies.
  EchoTraffic other_pinger(EchoTraffic::Kind::kOwnEchoRequests);
  // Real pauses, so that the other pinger's replies pile up between the tries.
  EchoProbeOptions options = QuickOptions(GetParam());
  options.sleep = EchoProbeOptions::DefaultSleep;

  const ProbeRun run = Run("127.0.0.1", options);

  EXPECT_TRUE(other_pinger.Stop());
  EXPECT_GT(other_pinger.packets_sent(), 0);
  EXPECT_TRUE(run.answered);
  const std::string reply = ReplyLinePattern("127.0.0.1", kReplyTtl);
  EXPECT_THAT(run.lines, ElementsAre(::testing::StartsWith("Ping an "), MatchesRegex(reply),
                                     MatchesRegex(reply), MatchesRegex(reply)));
}

// Replies that differ from the awaited one in identifier or sequence keep arriving for as long
// as the probe waits; the probe must neither take them nor wait on because of them.
TEST_P(SocketKindTest, NearMissRepliesNeitherCountNorProlongTheWait) {
  IgnoreEchoRequests();
  OpenPingSocketsToRoot();
  // Near misses keep arriving while the probe waits, yet the run must still end with the timeout
  // status and false.
  EchoTraffic forger(EchoTraffic::Kind::kNearMissReplies);

  const ProbeRun run = Run("127.0.0.1", QuickOptions(GetParam()));

  EXPECT_TRUE(forger.Stop()) << "the probe outlasted the forger";
  EXPECT_GT(forger.packets_sent(), 0);
  EXPECT_FALSE(run.answered);
  EXPECT_THAT(run.lines, ElementsAre(::testing::StartsWith("Ping an "), kNothingCameBackLine,
                                     "Fehler: IcmpEcho-Status=11010"));
}

// Replies with the awaited identifier and sequence keep arriving from 127.0.0.1 for as long as
// the probe waits. They are taken when 127.0.0.1 is the probed address (so they are well made),
// and neither count nor prolong the wait when the probe is after the silent 127.0.0.2.
TEST_P(SocketKindTest, OnlyRepliesFromTheProbedAddressCount) {
  struct Case {
    const char* probed;
    bool answered;
  };
  for (const Case& c : {Case{"127.0.0.1", true}, Case{"127.0.0.2", false}}) {
    SCOPED_TRACE(c.probed);
    SetIpv4Sysctl("ip_default_ttl", std::to_string(kReplyTtl));
    IgnoreEchoRequests();
    OpenPingSocketsToRoot();
    EchoTraffic forger(EchoTraffic::Kind::kForgedReplies);

    const ProbeRun run = Run(c.probed, QuickOptions(GetParam()));

    EXPECT_TRUE(forger.Stop()) << "the probe outlasted the forger";
    EXPECT_GT(forger.packets_sent(), 0);
    EXPECT_EQ(run.answered, c.answered) << run.output;
    if (c.answered) {
      const std::string reply = ReplyLinePattern("127.0.0.1", kReplyTtl);
      EXPECT_THAT(run.lines, ElementsAre(::testing::StartsWith("Ping an "), MatchesRegex(reply),
                                         MatchesRegex(reply), MatchesRegex(reply)));
    } else {
      EXPECT_THAT(run.lines, ElementsAre("Ping an " + OfficialNameOf(c.probed) + " [127.0.0.2]",
                                         kNothingCameBackLine, "Fehler: IcmpEcho-Status=11010"));
    }
  }
}

TEST_P(SocketKindTest, RequestThatCannotBeSentFailsTheTryWithFailureStatus) {
  OpenPingSocketsToRoot();
  // With lo's address gone every send fails: the try still prints the nothing-came-back line, but
  // with the failure status 11050 in place of the timeout one, and false.
  RemoveLoopbackAddress();

  const ProbeRun run = Run("127.0.0.1", QuickOptions(GetParam()));

  EXPECT_FALSE(run.answered);
  EXPECT_THAT(run.lines, ElementsAre(::testing::StartsWith("Ping an "), kNothingCameBackLine,
                                     "Fehler: IcmpEcho-Status=11050"));
}

// Only the two single kinds; the combined kind is covered by AnsweringHostTest and the tests
// below.
INSTANTIATE_TEST_SUITE_P(Sockets, SocketKindTest,
                         ::testing::Values(EchoSocketKind::kRaw, EchoSocketKind::kDatagram),
                         [](const auto& info) { return std::string(KindName(info.param)); });

using EchoProbeTest = ProbeInNamespaceTest;

TEST_F(EchoProbeTest, DefaultTimeoutOfFiveSecondsEndsAnUnansweredProbe) {
  IgnoreEchoRequests();

  ::testing::internal::CaptureStdout();
  const bool answered = ExecPing("127.0.0.1", true);
  const std::string output = ::testing::internal::GetCapturedStdout();

  EXPECT_FALSE(answered);
  EXPECT_EQ(output, "Ping an " + OfficialNameOf("127.0.0.1") +
                        " [127.0.0.1]\n"
                        "Antwort von 0.0.0.0: Zeit=0 ms, Time to Live=0 ms\n"
                        "Fehler: IcmpEcho-Status=11010\n");
}

TEST_F(EchoProbeTest, UnknownNameIsReportedWithoutAnyEcho) {
  EchoRequestSniffer sniffer;
  // A .invalid name never resolves: one error line, false, and the sniffer sees no request.
  const std::string name = "no-such-terminal.invalid";

  const ProbeRun run = Run(name, QuickOptions(EchoSocketKind::kDatagramOrRaw));

  EXPECT_FALSE(run.answered);
  EXPECT_EQ(run.output, "Fehler: Adresse " + name + " wurde nicht gefunden !\n");
  EXPECT_THAT(sniffer.Collect(), IsEmpty());
}

TEST_F(EchoProbeTest, DottedAddressWithoutReverseNameIsProbedUnderItsText) {
  const auto address = LoopbackAddressWithoutReverseName();
  // The header is to show the dotted text itself, which needs an address without a reverse name;
  // with none available the test cannot run.
  if (!address) GTEST_SKIP() << "every address in 127.0.0.0/24 has a reverse name here";
  SetIpv4Sysctl("ip_default_ttl", std::to_string(kReplyTtl));
  // The short form "127.N" names the same address, as it did for the original's inet_addr.
  const std::string short_form = "127." + address->substr(address->rfind('.') + 1);

  // Both forms must give the same header, with the dotted text on both sides, and reply lines from
  // that address.
  for (const std::string& name : {*address, short_form}) {
    SCOPED_TRACE(name);
    const ProbeRun run = Run(name, QuickOptions(EchoSocketKind::kDatagramOrRaw));
    EXPECT_TRUE(run.answered);
    const std::string reply = ReplyLinePattern(*address, kReplyTtl);
    EXPECT_THAT(run.lines,
                ElementsAre("Ping an " + *address + " [" + *address + "]", MatchesRegex(reply),
                            MatchesRegex(reply), MatchesRegex(reply)));
  }
}

TEST_F(EchoProbeTest, WithoutRawPermissionThePingSocketIsUsed) {
  // OpenPingSocketsToRoot first, then a thread with no CAP_NET_RAW at all: an answered run with
  // all four lines shows the ping socket carried the echo.
  OpenPingSocketsToRoot();
  ProbeRun run;
  RunWithNetRaw(NetRaw::kAbsent,
                [&] { run = Run("127.0.0.1", QuickOptions(EchoSocketKind::kDatagramOrRaw)); });

  EXPECT_TRUE(run.answered);
  EXPECT_EQ(run.lines.size(), 4u) << run.output;
}

// ping_group_range stays closed, as Debian ships it: only the raw socket is left, and the
// capability it needs is raised for its socket() call and lowered again right after.
TEST_F(EchoProbeTest, WherePingSocketsAreRefusedAPermittedNetRawOpensTheRawSocket) {
  SetIpv4Sysctl("ip_default_ttl", std::to_string(kReplyTtl));
  for (const EchoSocketKind kind : {EchoSocketKind::kDatagramOrRaw, EchoSocketKind::kRaw}) {
    SCOPED_TRACE(KindName(kind));
    ProbeRun run;
    // No OpenPingSocketsToRoot here, and CAP_NET_RAW is only permitted; both kinds that may use
    // raw must still answer, and the effective bit must be off once the run is done.
    const bool effective_afterwards =
        RunWithNetRaw(NetRaw::kPermittedOnly, [&] { run = Run("127.0.0.1", QuickOptions(kind)); });

    EXPECT_TRUE(run.answered) << run.output;
    const std::string reply = ReplyLinePattern("127.0.0.1", kReplyTtl);
    EXPECT_THAT(run.lines, ElementsAre(::testing::StartsWith("Ping an "), MatchesRegex(reply),
                                       MatchesRegex(reply), MatchesRegex(reply)));
    EXPECT_FALSE(effective_afterwards);
  }
}

TEST_F(EchoProbeTest, WithNoIcmpSocketAllowedTheFirstTryFailsWithFailureStatus) {
  // ping_group_range stays closed, as Debian ships it.
  ProbeRun run;
  // Neither the ping socket nor raw permission is available, so the very first try gets no socket:
  // failure status 11050, false, and no pause.
  RunWithNetRaw(NetRaw::kAbsent,
                [&] { run = Run("127.0.0.1", QuickOptions(EchoSocketKind::kDatagramOrRaw)); });

  EXPECT_FALSE(run.answered);
  EXPECT_THAT(run.lines, ElementsAre(::testing::StartsWith("Ping an "), kNothingCameBackLine,
                                     "Fehler: IcmpEcho-Status=11050"));
  EXPECT_THAT(pauses_, IsEmpty());
}

TEST_F(EchoProbeTest, WithoutDebugOutputNothingIsPrintedWhateverTheOutcome) {
  struct Case {
    const char* what;
    const char* name;
    bool ignore_echo;
    bool answered;
  };
  for (const Case& c : {Case{"answered", "127.0.0.1", false, true},
                        Case{"unknown name", "no-such-terminal.invalid", false, false},
                        Case{"unanswered", "127.0.0.1", true, false}}) {
    SCOPED_TRACE(c.what);
    // Each case sets icmp_echo_ignore_all itself, 0 or 1, so its outcome does not depend on the
    // case before.
    SetIpv4Sysctl("icmp_echo_ignore_all", c.ignore_echo ? "1" : "0");
    // The third argument switches printing off; the result must still match the case.
    const ProbeRun run = Run(c.name, QuickOptions(EchoSocketKind::kDatagramOrRaw), false);
    EXPECT_EQ(run.answered, c.answered);
    EXPECT_EQ(run.output, "");
  }
  ProbeRun without_socket;
  // The missing-socket failure, too, must print nothing.
  RunWithNetRaw(NetRaw::kAbsent, [&] {
    without_socket = Run("127.0.0.1", QuickOptions(EchoSocketKind::kDatagramOrRaw), false);
  });
  EXPECT_FALSE(without_socket.answered);
  EXPECT_EQ(without_socket.output, "");
}

}  // namespace
}  // namespace ps::testing
