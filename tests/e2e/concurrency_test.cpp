// Runs that meet: schedulers start transfers in parallel, so two uploads may store the same
// server file at once, many runs may journal into one SQLite file at once, and two runs may
// reach the same terminal at once. Whatever the timing, a stored file is one whole upload, every
// run leaves its row, and no run hangs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/whole_run_fixture.h"

namespace ps::e2e {
namespace {

using std::chrono::seconds;

// Runs every command line at once, each in its own thread, and waits for all of them.
std::vector<ProcessResult> RunAtOnce(const World& world,
                                     const std::vector<std::vector<std::string>>& runs) {
  std::vector<std::future<ProcessResult>> started;
  for (const std::vector<std::string>& args : runs) {
    started.push_back(std::async(std::launch::async,
                                 [&world, args] { return world.RunTool(args, seconds(120)); }));
  }
  std::vector<ProcessResult> results;
  for (std::future<ProcessResult>& run : started) results.push_back(run.get());
  return results;
}

class ConcurrencyTest : public WholeRunTest {
 protected:
  // A simulated terminal on `address` with a folder and log of its own.
  std::unique_ptr<Simulator> StartTerminal(const std::string& address, const std::string& file,
                                           const std::string& contents) {
    const std::string folder = world_.root + "/" + address;
    ::mkdir(folder.c_str(), 0755);
    WriteFile(folder + "/" + file, contents);
    auto simulator =
        std::make_unique<Simulator>(folder, folder, std::vector<std::string>{}, address);
    EXPECT_TRUE(simulator->ready()) << simulator->Log();
    return simulator;
  }
};

// The temporary files of two uploads into one folder must not collide, and the rename must leave
// one whole file: never a mix, never a leftover.
TEST_F(ConcurrencyTest, TwoUploadsToOneTargetLeaveOneWholeFileAndNoTemporaryFile) {
  // Zero-free contents of different sizes, large enough to be written in many pieces.
  const std::string first = BinaryData(3 << 20);
  const std::string second = BinaryData((2 << 20) + 7).substr(7);
  const auto terminal2 = StartTerminal("127.0.0.2", "A.dta", first);
  const auto terminal3 = StartTerminal("127.0.0.3", "A.dta", second);
  const std::string target = ServerFile("A.dta");
  constexpr int kRounds = 5;
  for (int round = 0; round < kRounds; ++round) {
    const std::vector<ProcessResult> runs = RunAtOnce(
        world_,
        {{"UPL", "127.0.0.2", "A.dta", target, "0"}, {"UPL", "127.0.0.3", "A.dta", target, "0"}});
    for (const ProcessResult& run : runs) {
      EXPECT_FALSE(run.timed_out) << "round " << round;
      EXPECT_EQ(run.exit_code, 0) << "round " << round << ": " << run.out << run.err;
      EXPECT_EQ(run.err, "") << "round " << round;
    }
    const std::string stored = ReadFile(target);
    EXPECT_TRUE(stored == first || stored == second)
        << "round " << round << ": " << stored.size() << " bytes, neither upload whole";
    ExpectServerFolderHolds({"A.dta"});
  }
  EXPECT_EQ(world_.JournalRows().size(), static_cast<std::size_t>(2 * kRounds));
}

// SQLite lets one writer in at a time; the others must wait their turn, not lose their row.
TEST_F(ConcurrencyTest, ManyRunsJournalingIntoOneSqliteFileAtOnceLeaveEveryRow) {
  constexpr int kRuns = 20;
  std::vector<std::vector<std::string>> runs;
  std::set<std::string> expected_rows;
  for (int i = 0; i < kRuns; ++i) {
    const std::string source = ServerFile("run" + std::to_string(i) + ".dta");
    WriteFile(source, "x\r\n");
    // Nothing listens: every run fails at once and goes straight to its journal row.
    runs.push_back({"DNL", "127.0.0.1", source, "x.dta"});
    expected_rows.insert("nord|DNL|" + source + "|127.0.0.1|SocketError: 111");
  }
  for (const ProcessResult& run : RunAtOnce(world_, runs)) {
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 99) << run.err;
    EXPECT_EQ(run.out, "SocketError: 111\n") << "no database error on stdout";
    EXPECT_EQ(run.err.find("journal row"), std::string::npos) << run.err;
  }
  const std::vector<std::string> rows = world_.JournalRows();
  EXPECT_EQ(rows.size(), static_cast<std::size_t>(kRuns));
  EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()), expected_rows);
}

// The simulator, like a terminal, serves one connection at a time: the second run waits in the
// queue and either gets its turn or gives up after the greeting timeout.
TEST_F(ConcurrencyTest, TwoRunsAgainstOneTerminalEndEachWithAResultAndARow) {
  StartSimulator();
  WriteFile(TerminalFile("A.dta"), BinaryData(1 << 20));
  WriteFile(TerminalFile("B.dta"), BinaryData((1 << 20) + 3).substr(3));
  const std::vector<ProcessResult> runs =
      RunAtOnce(world_, {{"UPL", "127.0.0.1", "A.dta", ServerFile("A.dta"), "0"},
                         {"UPL", "127.0.0.1", "B.dta", ServerFile("B.dta"), "0"}});
  int succeeded = 0;
  std::multiset<std::string> expected_rows;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const ProcessResult& run = runs[i];
    const std::string name = i == 0 ? "A.dta" : "B.dta";
    EXPECT_FALSE(run.timed_out) << name;
    ASSERT_TRUE(run.out.ends_with("\n")) << name << ": the status line is missing";
    const std::string status = run.out.substr(0, run.out.size() - 1);
    expected_rows.insert("nord|UPL|" + name + "|127.0.0.1|" + Utf8FromLatin1(status));
    if (run.exit_code == 0) {
      ++succeeded;
      EXPECT_EQ(ReadFile(ServerFile(name)), ReadFile(TerminalFile(name)));
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.exit_code, 99) << run.out << run.err;
      EXPECT_FALSE(FileExists(ServerFile(name)));
      EXPECT_NE(run.err.find("upload of \"" + name + "\" from terminal 127.0.0.1"),
                std::string::npos)
          << run.err;
    }
  }
  EXPECT_GE(succeeded, 1) << "the terminal served neither run";
  const std::vector<std::string> rows = world_.JournalRows();
  EXPECT_EQ(std::multiset<std::string>(rows.begin(), rows.end()), expected_rows);
}

}  // namespace
}  // namespace ps::e2e
