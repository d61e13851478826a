// Whole runs as the unprivileged user nobody (65534) of a copy of the program that carries
// cap_net_raw+p, as installed, or of one without any capability: the echo probe works through
// whichever ICMP socket the namespace allows, and an ODBC driver named in the user's odbc.ini is
// loaded without any capability left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/whole_run_fixture.h"

namespace ps::e2e {
namespace {

// The record the recording driver is expected to leave, in the layout of /proc's status lines: no
// permitted and no effective capability at the moment the driver is loaded.
const std::string kNoCapabilities = "CapPrm:\t0000000000000000\nCapEff:\t0000000000000000\n";
// ping_group_range takes a lowest and a highest group id. With the lowest above the highest, no
// group may open an unprivileged ICMP echo socket, so only a raw socket is left.
constexpr const char* kPingSocketsRefused = "1 0";
// A range from group 0 up to the largest id, so nobody may open an ICMP echo socket without any
// capability.
constexpr const char* kPingSocketsForEveryone = "0 2147483647";

// kWithNetRaw runs the copy that setcap gives cap_net_raw in its permitted set; kPlain runs the
// copy that carries no capability.
enum class Program { kWithNetRaw, kPlain };

// One whole run: which copy runs, the namespace's ping_group_range, the settings alias, whether
// the arguments form a valid download, and the exit code and probe outcome expected.
struct Case {
  const char* what;
  Program program;
  const char* ping_group_range;
  const char* alias;  // CAPS: the recording driver; JOURNAL: the SQLite journal
  bool valid_arguments;
  int exit_code;
  bool answered;
};

// Lets gtest name a failing case by its what text instead of dumping the struct's bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

// Drops trailing newlines, then returns what follows the last remaining newline: "a\nb\n\n" gives
// "b". Text without a newline comes back whole, and empty text stays empty, because npos plus one
// wraps to 0 in both finds.
std::string LastLine(const std::string& out) {
  const std::string text = out.substr(0, out.find_last_not_of('\n') + 1);
  return text.substr(text.rfind('\n') + 1);
}

class UnprivilegedRunTest : public WholeRunTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    WholeRunTest::SetUp();
    // The base fixture skips when no private network namespace can be entered, and nothing below
    // may run then.
    if (IsSkipped() || HasFatalFailure()) return;
    driver_ = world_.root + "/lib/cap_recording_driver.so";
    with_net_raw_ = world_.root + "/bin/with-net-raw/portalshuttle";
    plain_ = world_.root + "/bin/plain/portalshuttle";
    record_ = world_.root + "/caps.txt";
    // Appended before the ownership steps, so odbc.ini also ends up owned by nobody. The [CAPS]
    // section points the driver manager at the copied driver.
    std::ofstream(world_.odbc + "/odbc.ini", std::ios::app)
        << "\n[CAPS]\nDriver=" << driver_ << "\n";
    // The build tree may be closed to nobody: everything the run needs moves into the world,
    // which nobody owns, but for the programs and the driver. The capability is set last, since
    // changing a file's owner clears it.
    const auto quote = [](const std::string& path) { return "'" + path + "'"; };
    const std::string root = quote(world_.root);
    // Order matters: the copies must exist before the chowns, and lib and bin go back to root only
    // after the whole world has gone to nobody.
    const std::vector<std::string> steps = {
        "mkdir -p " + root + "/lib " + root + "/bin/with-net-raw " + root + "/bin/plain",
        "cp " + quote(CAP_RECORDING_DRIVER) + " " + quote(driver_),
        "cp " + quote(PORTALSHUTTLE_BIN) + " " + quote(with_net_raw_),
        "cp " + quote(PORTALSHUTTLE_BIN) + " " + quote(plain_),
        "chown -R 65534:65534 " + root,
        "chown -R 0:0 " + root + "/bin " + root + "/lib",
        "setcap cap_net_raw+p " + quote(with_net_raw_)};
    // Each step runs through the shell. A nonzero status ends SetUp at once and names the failing
    // command, so the simulator is never started after a failed step.
    for (const std::string& step : steps) ASSERT_EQ(std::system(step.c_str()), 0) << step;
    StartSimulator();
  }

  static void SetPingGroupRange(const std::string& range) {
    std::ofstream file("/proc/sys/net/ipv4/ping_group_range");
    file << range << '\n';
    file.close();
    // The stream is checked only after close, because a refused write to a sysctl file may surface
    // only when the buffer is flushed.
    ASSERT_TRUE(file) << "cannot write ping_group_range in the test's namespace";
  }

  ProcessResult RunAsNobody(Program program, const std::vector<std::string>& args) const {
    // setpriv sets the real and effective user and group to 65534 and drops supplementary groups
    // before exec. The copy therefore starts as nobody, and for kWithNetRaw it gets the file's
    // capability only in its permitted set.
    std::vector<std::string> argv = {"/usr/bin/setpriv",
                                     "--reuid=65534",
                                     "--regid=65534",
                                     "--clear-groups",
                                     "--",
                                     program == Program::kWithNetRaw ? with_net_raw_ : plain_};
    argv.insert(argv.end(), args.begin(), args.end());
    // The ODBC variables make the driver manager read the world's odbc.ini, which holds the [CAPS]
    // section. PS_CAP_RECORD names the file that is read back as the driver's record. The
    // 60-second limit bounds a hung probe.
    return RunProcess(argv, world_.work,
                      {"ODBCSYSINI=" + world_.odbc, "ODBCINI=" + world_.odbc + "/odbc.ini",
                       "PS_CAP_RECORD=" + record_},
                      std::chrono::seconds(60));
  }

  std::string driver_;
  std::string with_net_raw_;
  std::string plain_;
  std::string record_;
};

TEST_P(UnprivilegedRunTest, ProbeWorksAndTheOdbcDriverFindsNoCapability) {
  const Case& c = GetParam();
  // The sysctl belongs to the test's private network namespace, so each case sets its own range
  // without touching the host.
  SetPingGroupRange(c.ping_group_range);
  // With CAPS, the recording driver is loaded through the journal settings. With JOURNAL, the
  // SQLite journal stays in place so its rows can be checked.
  world_.WriteSettings(c.alias, "SQLITE");
  const std::string data = BinaryData(2000);
  WriteFile(ServerFile("Leser.dta"), data);
  // /D adds the probe's lines to the output, so the reply line is searched for and the status is
  // taken from the last line. "XYZ" is no command and never reaches the probe.
  const std::vector<std::string> args =
      c.valid_arguments
          ? std::vector<std::string>{"DNL", "127.0.0.1", ServerFile("Leser.dta"), "Leser.dta", "/D"}
          : std::vector<std::string>{"XYZ"};

  const ProcessResult run = RunAsNobody(c.program, args);

  EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
  if (c.valid_arguments && c.answered) {
    EXPECT_NE(run.out.find("\nAntwort von 127.0.0.1: Zeit="), std::string::npos) << run.out;
    EXPECT_EQ(LastLine(run.out).substr(0, 4), "250 ") << run.out;
    EXPECT_EQ(ReadFile(TerminalFile("Leser.dta")), data);
  } else if (c.valid_arguments) {
    EXPECT_NE(run.out.find("\nAntwort von 0.0.0.0: Zeit=0 ms, Time to Live=0 ms\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(LastLine(run.out), "ExecPing nicht erfolgreich.");
    EXPECT_FALSE(FileExists(TerminalFile("Leser.dta")));
  }
  // Driver cases check what the driver saw when it was loaded, including the case with wrong
  // arguments. Journal cases expect exactly one row, whose status is the run's last line.
  if (std::string(c.alias) == "CAPS") {
    EXPECT_EQ(ReadFile(record_), kNoCapabilities) << "the driver was not loaded?\n" << run.out;
  } else {
    EXPECT_EQ(world_.JournalRows(), std::vector<std::string>{"nord|DNL|" + ServerFile("Leser.dta") +
                                                             "|127.0.0.1|" + LastLine(run.out)});
  }
}

// The three kWithNetRaw cases cover both socket kinds and a run that fails before the probe. The
// two kPlain cases show that a ping socket is enough, and that without one the run exits 99.
INSTANTIATE_TEST_SUITE_P(
    AsNobody, UnprivilegedRunTest,
    ::testing::Values(Case{"RawSocketThroughThePermittedCapability", Program::kWithNetRaw,
                           kPingSocketsRefused, "CAPS", true, 0, true},
                      Case{"PingSocketWhereAllowedDespiteTheCapability", Program::kWithNetRaw,
                           kPingSocketsForEveryone, "CAPS", true, 0, true},
                      Case{"WrongArgumentsThatNeverReachTheProbe", Program::kWithNetRaw,
                           kPingSocketsRefused, "CAPS", false, 99, false},
                      Case{"PingSocketWithoutAnyCapability", Program::kPlain,
                           kPingSocketsForEveryone, "JOURNAL", true, 0, true},
                      Case{"NeitherSocketAllowedFailsTheProbe", Program::kPlain,
                           kPingSocketsRefused, "JOURNAL", true, 99, false}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace ps::e2e
