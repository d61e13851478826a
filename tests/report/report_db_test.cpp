// The report reading real journals: the SQLite file and the MariaDB and PostgreSQL servers of the
// journal_databases fixture. Rows are written with chosen ages under terminal names of this run
// only, since other tests write into the same tables meanwhile.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "journal/odbc.h"
#include "report/fleet.h"
#include "report/journal_reader.h"
#include "support/temp_dir.h"

namespace ps::report {
namespace {

namespace fs = std::filesystem;

// The fixture's folder holds its status file and the ODBC configuration the tests point the driver
// manager at.
const fs::path kDatabaseDir = PS_JOURNAL_DB_DIR;
const std::string kStored = "Datei \"/d/nord/a.dta\" erfolgreich empfangen und gespeichert";

// One journal server or file the tests run against.
struct Backend {
  std::string name;  // as in the fixture's status file
  std::string dsn;
  std::string dialect;
  // An SQL expression for "N minutes ago" in this backend's syntax; Insert replaces {N} with the
  // minutes.
  std::string minutes_ago;  // the database's time so many minutes ago, with {N} for the number
};

std::ostream& operator<<(std::ostream& out, const Backend& backend) { return out << backend.name; }

// Returns empty when the status file has the line "<name> ok". Otherwise it returns the first line
// that begins with the name as the reason, or a message when the file or the name is missing.
std::string Unavailable(const std::string& name) {
  std::ifstream status(kDatabaseDir / "status");
  if (!status) return "the journal databases are not set up: run the tests through ctest";
  for (std::string line; std::getline(status, line);) {
    if (line == name + " ok") return {};
    if (line.rfind(name + " ", 0) == 0) return line;
  }
  return name + " is missing from " + (kDatabaseDir / "status").string();
}

class ReportDatabaseTest : public ::testing::TestWithParam<Backend> {
 protected:
  // An unavailable backend skips the test, unless PORTALSHUTTLE_REQUIRE_DATABASES is "1", which
  // makes it fail. The ODBC variables are set before Connect so the fixture's configuration is
  // used.
  void SetUp() override {
    if (const std::string reason = Unavailable(GetParam().name); !reason.empty()) {
      const char* required = std::getenv("PORTALSHUTTLE_REQUIRE_DATABASES");
      if (required != nullptr && std::string(required) == "1") FAIL() << reason;
      GTEST_SKIP() << reason;
    }
    setenv("ODBCSYSINI", kDatabaseDir.c_str(), 1);
    setenv("ODBCINI", (kDatabaseDir / "odbc.ini").c_str(), 1);
    // A settings file with CRLF lines, each entry under an "S;Datenbank;" line: the alias (the
    // DSN), the dialect, the user and the password.
    settings_ = temp_.File("96499", "S;Datenbank;\r\n3;Alias;" + GetParam().dsn +
                                        "\r\nS;Datenbank;\r\n11;Dialekt;" + GetParam().dialect +
                                        "\r\nS;Datenbank;\r\n5;Benutzer;journal\r\nS;Datenbank;"
                                        "\r\n6;Passwort;journal-pw\r\n");
    // Process id and start time make a prefix that sets this run's terminals apart from rows other
    // tests write meanwhile.
    marker_ = "rpt-" + std::to_string(::getpid()) + "-" + std::to_string(std::time(nullptr)) + "-";
    ASSERT_TRUE(database_.Connect(GetParam().dsn, "journal", "journal-pw"))
        << database_.ErrorText();
  }

  // One row as a run leaves it, `minutes` ago; `terminal` gets this run's marker in front.
  void Insert(int minutes, const std::string& typ, const std::string& terminal,
              const std::string& status) {
    std::string when = GetParam().minutes_ago;
    when.replace(when.find("{N}"), 3, std::to_string(minutes));
    // Only the time is spliced in as this backend's expression; TRSTYP, terminal and status are
    // bound as parameters.
    const std::string sql =
        "INSERT INTO VARAVIVO.O2008TRANSPROT (TRSDAT, TRSUSR, TRSTYP, TRSFILE, TRSTRM, TRSSTA) "
        "VALUES (" + when + ", 'nord', ?, 'a.dta', ?, ?)";
    ASSERT_TRUE(database_.Prepare(sql)) << database_.ErrorText();
    ASSERT_TRUE(database_.BindText(1, typ) && database_.BindText(2, marker_ + terminal) &&
                database_.BindText(3, status))
        << database_.ErrorText();
    ASSERT_TRUE(database_.Execute()) << database_.ErrorText();
  }

  // This run's terminals as the report sees them over `hours`, by name less the marker.
  std::map<std::string, TerminalSummary> Report(int hours) {
    std::vector<JournalRun> runs;
    // Reads through the report's own reader and settings file, then keeps only the rows carrying
    // this run's marker before summarising.
    const std::string failed = ReadJournalRuns(settings_, hours, runs);
    EXPECT_EQ(failed, "");
    std::vector<JournalRun> ours;
    for (const JournalRun& run : runs) {
      if (run.terminal.rfind(marker_, 0) == 0) ours.push_back(run);
    }
    std::map<std::string, TerminalSummary> terminals;
    for (TerminalSummary& terminal : SummariseFleet(ours, hours).terminals) {
      // Keyed by the name without the marker, so tests look up "a", "b" or "c".
      terminals[terminal.name.substr(marker_.size())] = terminal;
    }
    return terminals;
  }

  ps::testing::TempDir temp_;
  std::string settings_;
  std::string marker_;
  OdbcConnection database_;
};

// For a, a failure 30 hours old lies outside a day, and within it the upload was stored while the
// download timed out. So a is failing with one failure in the window, yet its strip holds all 3
// runs. b's newest upload is stored 15 minutes after a refused one, and the lower-case "dnl" is a
// good download.
TEST_P(ReportDatabaseTest, JudgesEachTerminalByItsLatestRunsAndCountsTheWindow) {
  Insert(30 * 60, "UPL", "a", "NULL");  // outside a day's window
  Insert(120, "UPL", "a", kStored);
  Insert(60, "DNL", "a", "Terminal Timeout");
  Insert(10, "dnl", "b", "250 DOWNLOADFILE END ok");
  Insert(20, "UPL", "b", "550 File not found");
  Insert(5, "UPL", "b", kStored);

  std::map<std::string, TerminalSummary> terminals = Report(24);
  ASSERT_EQ(terminals.size(), 2u);
  const TerminalSummary& a = terminals["a"];
  EXPECT_TRUE(a.failing);
  ASSERT_TRUE(a.last_upload && a.last_download);
  EXPECT_TRUE(a.last_upload->succeeded);
  EXPECT_EQ(a.last_download->status, "Terminal Timeout");
  EXPECT_EQ(a.failed_in_window, 1);
  EXPECT_EQ(a.strip.size(), 3u);
  const TerminalSummary& b = terminals["b"];
  EXPECT_FALSE(b.failing);
  EXPECT_EQ(b.failed_in_window, 1);
  ASSERT_TRUE(b.last_failure);
  EXPECT_EQ(b.last_failure->status, "550 File not found");

  // Over a longer window the old failure counts as well.
  EXPECT_EQ(Report(48)["a"].failed_in_window, 2);
}

// 35 downloads from 30 minutes to 34.5 hours ago fill more than the strip, and the only upload is
// 40 hours old. The strip holds the newest 30, all downloads, while last_upload still finds that
// older upload.
TEST_P(ReportDatabaseTest, StripTakesTheLastThirtyRunsYetTheLastUploadMayBeOlder) {
  Insert(40 * 60, "UPL", "c", kStored);
  for (int i = 0; i < 35; ++i) Insert(30 + 60 * i, "DNL", "c", "250 ok");
  const TerminalSummary c = Report(24)["c"];
  ASSERT_EQ(c.strip.size(), 30u);
  for (const RunView& run : c.strip) EXPECT_EQ(run.direction, Direction::kDownload);
  ASSERT_TRUE(c.last_upload);
  EXPECT_TRUE(c.last_upload->succeeded);
  EXPECT_FALSE(c.failing);
  // The strip runs oldest first, shown here by the time text of its ends.
  EXPECT_LT(c.strip.front().time, c.strip.back().time);
}

TEST_P(ReportDatabaseTest, TextsComeBackAsStoredInUtf8) {
  // Windows-1252 bytes, as the tool journals them: ü, the euro sign, quotes and markup.
  Insert(1, "UPL", "M\xFCller", "550 it's \"gone\" <b>\x80</b>");
  const std::map<std::string, TerminalSummary> terminals = Report(24);
  // The terminal name comes back converted to UTF-8 as well, so the lookup key uses the two-byte
  // form.
  ASSERT_EQ(terminals.count("M\xC3\xBCller"), 1u);
  EXPECT_EQ(terminals.at("M\xC3\xBCller").last_upload->status,
            "550 it's \"gone\" <b>\xE2\x82\xAC</b>");
}

// Each backend uses the dialect name the settings file expects and its own syntax for a time
// minutes ago.
INSTANTIATE_TEST_SUITE_P(
    Databases, ReportDatabaseTest,
    ::testing::Values(
        Backend{"sqlite", "JournalSQLite", "SQLITE", "datetime('now', '-{N} minutes')"},
        Backend{"mariadb", "JournalMariaDB", "MYSQL", "CURRENT_TIMESTAMP - INTERVAL {N} MINUTE"},
        Backend{"postgresql", "JournalPostgreSQL", "POSTGRESQL",
                "LOCALTIMESTAMP - INTERVAL '{N} minutes'"}),
    [](const auto& info) { return info.param.name; });

// A missing settings file and a dialect outside the three each give their own message, and runs
// stays empty.
TEST(ReportSettingsTest, NamesAMissingSettingsFileAndAnUnknownDialect) {
  std::vector<JournalRun> runs;
  EXPECT_EQ(ReadJournalRuns("/nonexistent/96499", 24, runs),
            "settings file /nonexistent/96499 not found");
  ps::testing::TempDir temp;
  const std::string settings =
      temp.File("96499", "S;Datenbank;\r\n3;Alias;J\r\nS;Datenbank;\r\n11;Dialekt;ORACLE\r\n");
  EXPECT_EQ(ReadJournalRuns(settings, 24, runs),
            "dialect \"ORACLE\" in " + settings +
                " is not one the report reads (SQLITE, MYSQL, POSTGRESQL)");
  EXPECT_TRUE(runs.empty());
}

}  // namespace
}  // namespace ps::report
