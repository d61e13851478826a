// The journal's rows gathered per terminal: last runs, failures in the window, the strip, order.
#include "report/fleet.h"

#include <gtest/gtest.h>

#include "report/report_query.h"

namespace ps::report {
namespace {

// The status an upload row must carry to count as stored; the outcome tests show that the quoted
// file name in front of the tail is required, and so is nothing after it.
const std::string kStored = "Datei \"/d/a\" erfolgreich empfangen und gespeichert";

// Builds one journal row for `terminal` with TRSTYP `typ`; a lower run_number means a newer run,
// and in_window says whether the row falls inside the report's hours.
JournalRun Row(const std::string& terminal, const std::string& typ, long run_number,
               const std::string& status, bool in_window = true) {
  // The minute rises with run_number (run 3 gets "2024-05-01 10:13:00") while run 1 is the newest,
  // so in these tests the time text plays no part in which run counts as latest.
  return {terminal, typ,        "2024-05-01 10:" + std::to_string(10 + run_number) + ":00",
          status,   run_number, in_window};
}

// Throws on a missing name, so such a test fails rather than going on with no terminal to check.
const TerminalSummary& Find(const FleetSummary& fleet, const std::string& name) {
  for (const TerminalSummary& terminal : fleet.terminals) {
    if (terminal.name == name) return terminal;
  }
  throw std::runtime_error("no terminal " + name);
}

// Run 1, the newest, is a stored upload (lower-case "upl" still counts as one), and run 3 is the
// newest download, which was refused, so the terminal is failing. Run 2's timeout is newer than
// run 3's refusal and so becomes last_failure. Run 4 is older and outside the window, so its good
// download changes nothing.
TEST(FleetTest, LastUploadAndDownloadAreEachTheLatestOfTheirKind) {
  const FleetSummary fleet =
      SummariseFleet({Row("t", "DNL", 3, "550 File not found"), Row("t", "upl", 1, kStored),
                      Row("t", "UPL", 2, "Terminal Timeout"), Row("t", "DNL", 4, "250 ok", false)},
                     24);
  const TerminalSummary& t = Find(fleet, "t");
  ASSERT_TRUE(t.last_upload && t.last_download);
  EXPECT_EQ(t.last_upload->status, kStored);
  EXPECT_TRUE(t.last_upload->succeeded);
  EXPECT_EQ(t.last_download->status, "550 File not found");
  EXPECT_FALSE(t.last_download->succeeded);
  EXPECT_TRUE(t.failing);
  ASSERT_TRUE(t.last_failure);
  EXPECT_EQ(t.last_failure->status, "Terminal Timeout");
}

// With a 6 hour window only runs 1 and 2 count: two runs, one of them failed. The two "NULL"
// downloads outside the window add nothing to the counts.
TEST(FleetTest, CountsFailuresOnlyInsideTheWindow) {
  const FleetSummary fleet =
      SummariseFleet({Row("t", "UPL", 1, kStored), Row("t", "UPL", 2, "Terminal Timeout"),
                      Row("t", "DNL", 3, "NULL", false), Row("t", "DNL", 4, "NULL", false)},
                     6);
  const TerminalSummary& t = Find(fleet, "t");
  EXPECT_EQ(t.failed_in_window, 1);
  EXPECT_EQ(fleet.runs_in_window, 2);
  EXPECT_EQ(fleet.failed_in_window, 1);
  EXPECT_EQ(fleet.hours, 6);
  // The download failed outside the window, yet it is the last download: still failing.
  EXPECT_TRUE(t.failing);
}

// The newest upload is stored, so the terminal is not failing. The older socket error still counts
// in the window and stays its last_failure.
TEST(FleetTest, RecoveredTerminalIsNotFailingButKeepsItsCountAndLastFailure) {
  const FleetSummary fleet =
      SummariseFleet({Row("t", "UPL", 1, kStored), Row("t", "UPL", 2, "SocketError: 104")}, 24);
  const TerminalSummary& t = Find(fleet, "t");
  EXPECT_FALSE(t.failing);
  EXPECT_EQ(t.failed_in_window, 1);
  ASSERT_TRUE(t.last_failure);
  EXPECT_EQ(t.last_failure->status, "SocketError: 104");
  EXPECT_EQ(fleet.failing_terminals, 0);
}

// a fails with a timed-out upload and c with a "NULL" download, while a bare "250" counts as a
// good download for b. The failing group comes first, and each group is in ascending name order.
TEST(FleetTest, FailingTerminalsComeFirstEachGroupByName) {
  const FleetSummary fleet =
      SummariseFleet({Row("d", "UPL", 1, kStored), Row("c", "DNL", 1, "NULL"),
                      Row("b", "DNL", 1, "250"), Row("a", "UPL", 1, "Terminal Timeout")},
                     24);
  std::vector<std::string> order;
  for (const TerminalSummary& t : fleet.terminals) order.push_back(t.name);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "c", "b", "d"}));
  EXPECT_EQ(fleet.failing_terminals, 2);
}

// Digit runs compare by value: 9, 10 and 100 in the last dotted part, and "kasse", "kasse-2",
// "kasse-10". "a01" stays ahead of "a1", though both hold the number 1.
TEST(FleetTest, NamesWithNumbersAreOrderedByTheNumbersValue) {
  std::vector<JournalRun> runs;
  for (const char* name : {"127.0.1.10", "kasse-10", "127.0.1.9", "kasse-2", "a01", "a1",
                           "127.0.1.100", "kasse", "127.0.2.1"}) {
    runs.push_back(Row(name, "UPL", 1, kStored));
  }
  std::vector<std::string> order;
  for (const TerminalSummary& t : SummariseFleet(runs, 24).terminals) order.push_back(t.name);
  EXPECT_EQ(order, (std::vector<std::string>{"127.0.1.9", "127.0.1.10", "127.0.1.100", "127.0.2.1",
                                             "a01", "a1", "kasse", "kasse-2", "kasse-10"}));
}

// A row with no TRSTYP, with "PUT", or with "UPL" but no terminal and no status is a usage error.
// The three inside the window are counted and the fourth, outside it, is not. None of them adds a
// terminal, a strip entry or a window run, not even "PUT" under t.
TEST(FleetTest, UsageErrorRowsAreCountedApartAndNeverMakeATerminal) {
  const FleetSummary fleet =
      SummariseFleet({Row("", "", 1, ""), Row("", "UPL", 2, ""), Row("t", "PUT", 1, "x"),
                      Row("", "", 3, "", false), Row("t", "DNL", 1, "250")},
                     24);
  ASSERT_EQ(fleet.terminals.size(), 1u);
  EXPECT_EQ(fleet.terminals[0].name, "t");
  EXPECT_EQ(fleet.terminals[0].strip.size(), 1u);
  EXPECT_EQ(fleet.usage_errors_in_window, 3);
  EXPECT_EQ(fleet.runs_in_window, 1);
  EXPECT_EQ(fleet.failed_in_window, 0);
}

// Makes kStripRuns + 5 runs of alternating kind, odd numbers being uploads. Only run 1 fails, and
// only runs 1 to 3 are in the window, so the strip also takes runs outside the window.
TEST(FleetTest, StripHoldsTheLastRunsOldestFirst) {
  std::vector<JournalRun> runs;
  for (long n = 1; n <= kStripRuns + 5; ++n) {
    runs.push_back(Row("t", n % 2 ? "UPL" : "DNL", n, n == 1 ? "NULL" : "250", n <= 3));
  }
  const FleetSummary fleet = SummariseFleet(runs, 24);
  const TerminalSummary& t = Find(fleet, "t");
  // Only the newest kStripRuns runs stay. The newest, run 1, is at the back, and the front is
  // runs[kStripRuns - 1], an even-numbered run and so a download.
  ASSERT_EQ(t.strip.size(), static_cast<std::size_t>(kStripRuns));
  EXPECT_EQ(t.strip.back().time, runs[0].time);  // the latest run is on the right
  EXPECT_FALSE(t.strip.back().succeeded);
  EXPECT_EQ(t.strip.front().time, runs[kStripRuns - 1].time);
  EXPECT_EQ(t.strip.front().direction, Direction::kDownload);
}

// With no rows there are no terminals, and every total is zero.
TEST(FleetTest, EmptyJournalGivesNoTerminals) {
  const FleetSummary fleet = SummariseFleet({}, 24);
  EXPECT_TRUE(fleet.terminals.empty());
  EXPECT_EQ(fleet.runs_in_window + fleet.failed_in_window + fleet.usage_errors_in_window, 0);
}

}  // namespace
}  // namespace ps::report
