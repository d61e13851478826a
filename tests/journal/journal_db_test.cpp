// Whole journal runs against real databases: the SQLite file, and the MariaDB and PostgreSQL
// servers that scripts/db/setup-journal-dbs.sh starts for this test binary (see CMakeLists.txt).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <thread>

#include "journal/journal.h"
#include "journal/odbc.h"
#include "journal_rows.h"
#include "support/temp_dir.h"

namespace ps {
namespace {

namespace fs = std::filesystem;
using testing::HeldLock;
using testing::JournalRow;
using testing::ReadJournalRows;

const fs::path kDatabaseDir = PS_JOURNAL_DB_DIR;
constexpr const char* kUser = "journal";
constexpr const char* kPassword = "journal-pw";

struct Backend {
  std::string name;  // as in the fixture's status file
  std::string dsn;
  std::string dialect;
  std::string table;  // as the test reads it back, without the journal's attached schema
};

std::ostream& operator<<(std::ostream& out, const Backend& backend) { return out << backend.name; }

const Backend kSqlite{"sqlite", "JournalSQLite", "SQLITE", "O2008TRANSPROT"};
const Backend kMariaDb{"mariadb", "JournalMariaDB", "MYSQL", "VARAVIVO.O2008TRANSPROT"};
const Backend kPostgreSql{"postgresql", "JournalPostgreSQL", "POSTGRESQL",
                          "VARAVIVO.O2008TRANSPROT"};

// Why the database cannot be used, or empty when it can.
std::string Unavailable(const std::string& name) {
  std::ifstream status(kDatabaseDir / "status");
  if (!status) {
    return "the journal databases are not set up: run the tests through ctest, or run "
           "scripts/db/setup-journal-dbs.sh " +
           kDatabaseDir.string();
  }
  for (std::string line; std::getline(status, line);) {
    if (line == name + " ok") return {};
    if (line.rfind(name + " ", 0) == 0) return line;
  }
  return name + " is missing from " + (kDatabaseDir / "status").string();
}

bool DatabasesRequired() {
  const char* required = std::getenv("PORTALSHUTTLE_REQUIRE_DATABASES");
  return required != nullptr && std::string(required) == "1";
}

// Ends the test when database `name` cannot be used: as a failure where the databases are
// required (CI), else as a skip naming the reason.
#define REQUIRE_DATABASE(name)                                         \
  if (const std::string reason = Unavailable(name); !reason.empty()) { \
    if (DatabasesRequired()) FAIL() << reason;                         \
    GTEST_SKIP() << reason;                                            \
  }

// The fixture's data sources, for this process.
void UseFixtureDataSources() {
  setenv("ODBCSYSINI", kDatabaseDir.c_str(), 1);
  setenv("ODBCINI", (kDatabaseDir / "odbc.ini").c_str(), 1);
}

// A settings file in `folder` that names `alias` and `dialect`; returns its path.
std::string WriteSettingsFile(const std::filesystem::path& folder, const std::string& alias,
                              const std::string& dialect, const std::string& password = kPassword) {
  const std::string settings = (folder / "96499").string();
  std::ofstream(settings, std::ios::binary)
      << "S;Datenbank;\r\n3;Alias;" << alias << "\r\nS;Datenbank;\r\n11;Dialekt;" << dialect
      << "\r\nS;Datenbank;\r\n5;Benutzer;" << kUser << "\r\nS;Datenbank;\r\n6;Passwort;" << password
      << "\r\n";
  return settings;
}

// A text no other test or earlier run has used, to find this test's row.
std::string UniqueMarker(const std::string& prefix) {
  static std::atomic<int> counter{0};
  return prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(std::time(nullptr)) + "-" +
         std::to_string(counter++);
}

std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Seconds since the epoch of a "YYYY-MM-DD HH:MM:SS" text, read as UTC; -1 when malformed.
long long EpochOf(const std::u16string& stamp) {
  std::tm parts{};
  const std::string text(stamp.begin(), stamp.end());
  if (text.size() < 19 || strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &parts) == nullptr) {
    return -1;
  }
  return static_cast<long long>(timegm(&parts));
}

// The one line on stderr for a lost row: the data source, why, and the driver's first diagnostic,
// whose "[SQLSTATE] message" must begin with `diagnostic_start` after its '['.
void ExpectLostRowLine(const std::string& err, const std::string& dsn, const std::string& why,
                       const std::string& diagnostic_start) {
  const std::string head = "portalshuttle: the journal row of this run is lost: data source \"" +
                           dsn + "\" " + why + ": [" + diagnostic_start;
  EXPECT_EQ(err.substr(0, head.size()), head) << err;
  const std::size_t message = err.find("] ", head.size() - diagnostic_start.size());
  ASSERT_NE(message, std::string::npos) << err;
  EXPECT_GT(err.size(), message + 2 + 4) << "the driver's message text is missing: " << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
}

class JournalDatabaseTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    REQUIRE_DATABASE(GetParam().name);
    UseFixtureDataSources();
  }

  void WriteSettings(const std::string& alias, const std::string& dialect,
                     const std::string& password = kPassword) {
    settings_ = WriteSettingsFile(temp_.path(), alias, dialect, password);
  }

  // Writes the row as a run does, or within the limits given; returns what went to stdout and
  // leaves what went to stderr in err_.
  std::string Journal(const JournalEntry& entry) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    WriteJournal(entry, settings_);
    err_ = ::testing::internal::GetCapturedStderr();
    return ::testing::internal::GetCapturedStdout();
  }
  std::string Journal(const JournalEntry& entry, const JournalLimits& limits) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    OdbcConnection database;
    WriteJournal(entry, settings_, database, limits);
    err_ = ::testing::internal::GetCapturedStderr();
    return ::testing::internal::GetCapturedStdout();
  }

  std::vector<JournalRow> Rows(const std::string& column, const std::u16string& value) {
    return ReadJournalRows(GetParam().dsn, kUser, kPassword, GetParam().table, column, value);
  }

  // The failure form: the shown statement, then the driver's diagnostics, each "[SQLSTATE] ...";
  // `diagnostic_start` is what the first of them must begin with after its '['.
  static void ExpectPrintedFailure(const std::string& printed, const JournalEntry& entry,
                                   const std::string& dialect,
                                   const std::string& diagnostic_start) {
    const std::string head = "Exception bei Datenbank Open\n" +
                             BuildJournalStatement(entry, dialect).shown_text + "[" +
                             diagnostic_start;
    EXPECT_EQ(printed.substr(0, head.size()), head) << printed;
    EXPECT_GT(printed.size(), head.size() + 8) << "the driver's message text is missing";
    EXPECT_EQ(printed.substr(printed.size() - 2), "\n\n") << printed;
  }

  ps::testing::TempDir temp_;
  std::string settings_;
  std::string err_;
};

TEST_P(JournalDatabaseTest, StoresQuotesBackslashesAndUmlautsExactly) {
  WriteSettings(GetParam().dsn, GetParam().dialect);
  const std::string terminal = UniqueMarker("T'erm\\inal");
  const JournalEntry entry{"DNL",
                           terminal,
                           "/data/terminals/nord/M\xFCller's \\path.dta",
                           "M\xFCller.dta",
                           "Datei \"x\" \x80 5 gesendet'); DELETE FROM O2008TRANSPROT; --",
                           false};
  const long long before = std::time(nullptr);
  EXPECT_EQ(Journal(entry), "");

  const std::vector<JournalRow> rows = Rows("TRSTRM", Wide(terminal));
  ASSERT_EQ(rows.size(), 1u);
  const JournalRow& row = rows[0];
  EXPECT_EQ(row.TRSUSR, u"nord");
  EXPECT_EQ(row.TRSTYP, u"DNL");
  EXPECT_EQ(row.TRSFILE, u"/data/terminals/nord/M\u00FCller's \\path.dta");
  EXPECT_EQ(row.TRSTRM, Wide(terminal));
  EXPECT_EQ(row.TRSSTA, u"Datei \"x\" \u20AC 5 gesendet'); DELETE FROM O2008TRANSPROT; --");
  ASSERT_TRUE(row.TRSDAT.has_value());
  // The database's own clock and zone decide the stamp; it must still be about now.
  const long long stamped = EpochOf(*row.TRSDAT);
  EXPECT_LT(std::llabs(stamped - before), 26 * 3600)
      << std::string(row.TRSDAT->begin(), row.TRSDAT->end());
}

TEST_P(JournalDatabaseTest, UsageErrorRowHasUnknownUserAndEmptyFields) {
  WriteSettings(GetParam().dsn, GetParam().dialect);
  const std::string typed = UniqueMarker("Hilfe");
  EXPECT_EQ(Journal(JournalEntry{typed, "", "", "", "", false}), "");

  const std::vector<JournalRow> rows = Rows("TRSTYP", Wide(typed));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].TRSUSR, u"unknown");
  EXPECT_EQ(rows[0].TRSFILE, u"");
  EXPECT_EQ(rows[0].TRSTRM, u"");
  EXPECT_EQ(rows[0].TRSSTA, u"");
  EXPECT_TRUE(rows[0].TRSDAT.has_value());
}

TEST_P(JournalDatabaseTest, LowerCaseUploadIsJournaledAsTypedWithTheTargetPath) {
  WriteSettings(GetParam().dsn, GetParam().dialect);
  const std::string terminal = UniqueMarker("upl");
  const JournalEntry entry{"upl",  terminal, "Leser.dta", "/srv/terminals/sued/Leser.dta",
                           "NULL", true};
  EXPECT_EQ(Journal(entry), "Query1->Prepare\nExecSQL:" +
                                BuildJournalStatement(entry, GetParam().dialect).shown_text + "\n");

  const std::vector<JournalRow> rows = Rows("TRSTRM", Wide(terminal));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].TRSUSR, u"sued");
  EXPECT_EQ(rows[0].TRSTYP, u"upl");
  EXPECT_EQ(rows[0].TRSFILE, u"Leser.dta");
  EXPECT_EQ(rows[0].TRSSTA, u"NULL") << "the text NULL, not an SQL null";
}

TEST_P(JournalDatabaseTest, UnknownDialectIsRejectedAndPrinted) {
  WriteSettings(GetParam().dsn, "oracle");
  const std::string terminal = UniqueMarker("dialect");
  const JournalEntry entry{"UPL", terminal, "a", "/b/c/d/e", "NULL", false};
  const std::string printed = Journal(entry);
  ExpectPrintedFailure(printed, entry, "oracle", "");
  ExpectLostRowLine(err_, GetParam().dsn, "failed", "");
  EXPECT_TRUE(Rows("TRSTRM", Wide(terminal)).empty());
}

TEST_P(JournalDatabaseTest, PathOf300CharactersIsJournaledInFull) {
  WriteSettings(GetParam().dsn, GetParam().dialect);
  const std::string terminal = UniqueMarker("long");
  std::string path = "/data/terminals/nord/";
  while (path.size() < 295) path += "Unterordner-\xFC/";
  path = path.substr(0, 295) + ".dta";
  ASSERT_EQ(path.size(), 299u);
  path += "x";
  const std::string status = "Datei \"" + path + "\" erfolgreich empfangen und gespeichert";
  EXPECT_EQ(Journal(JournalEntry{"DNL", terminal, path, "Leser.dta", status, false}), "");
  EXPECT_EQ(err_, "");

  const std::vector<JournalRow> rows = Rows("TRSTRM", Wide(terminal));
  ASSERT_EQ(rows.size(), 1u);
  std::u16string wide_path;
  for (const char c : path) wide_path += static_cast<char16_t>(static_cast<unsigned char>(c));
  EXPECT_EQ(rows[0].TRSFILE, wide_path);
  EXPECT_EQ(rows[0].TRSSTA, u"Datei \"" + wide_path + u"\" erfolgreich empfangen und gespeichert");
}

INSTANTIATE_TEST_SUITE_P(Databases, JournalDatabaseTest,
                         ::testing::Values(kSqlite, kMariaDb, kPostgreSql),
                         [](const auto& info) { return info.param.name; });

using JournalServerTest = JournalDatabaseTest;

TEST_P(JournalServerTest, WrongPasswordIsPrintedAndNothingStored) {
  WriteSettings(GetParam().dsn, GetParam().dialect, "falsch");
  const std::string terminal = UniqueMarker("password");
  const JournalEntry entry{"DNL", terminal, "/x/y/z/w", "", "NULL", true};
  const std::string printed = Journal(entry);
  ASSERT_EQ(printed.rfind("Query1->Prepare\n", 0), 0u) << printed;
  ExpectPrintedFailure(printed.substr(16), entry, GetParam().dialect, "");
  // MariaDB: access denied (28000); PostgreSQL: the server's refusal as a failed connection.
  ExpectLostRowLine(err_, GetParam().dsn, "failed",
                    GetParam().name == "mariadb" ? "28000" : "08001");
  EXPECT_NE(err_.find("journal"), std::string::npos) << "the user is named: " << err_;
  EXPECT_TRUE(Rows("TRSTRM", Wide(terminal)).empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, JournalServerTest, ::testing::Values(kMariaDb, kPostgreSql),
                         [](const auto& info) { return info.param.name; });

class JournalUnreachableTest : public JournalDatabaseTest {};

TEST_P(JournalUnreachableTest, UnknownAliasAndStoppedServerArePrinted) {
  const JournalEntry entry{"DNL", "TERM", "/x/y/z/w", "", "NULL", false};
  WriteSettings("KeineSolcheQuelle", "POSTGRESQL");
  ExpectPrintedFailure(Journal(entry), entry, "POSTGRESQL",
                       "IM002] [unixODBC][Driver Manager]Data source name not found");
  ExpectLostRowLine(err_, "KeineSolcheQuelle", "failed",
                    "IM002] [unixODBC][Driver Manager]Data source name not found");

  // JournalNowhere names a loopback port on which nothing listens.
  WriteSettings("JournalNowhere", "POSTGRESQL");
  ExpectPrintedFailure(Journal(entry), entry, "POSTGRESQL", "08001");
  ExpectLostRowLine(err_, "JournalNowhere", "failed", "08001");
  EXPECT_NE(err_.find("Connection refused"), std::string::npos) << err_;
}

INSTANTIATE_TEST_SUITE_P(Nowhere, JournalUnreachableTest, ::testing::Values(kPostgreSql),
                         [](const auto& info) { return info.param.name; });

// A database that lacks the journal table: SQLite's own file without it, and a PostgreSQL
// database other than the journal's.
class JournalMissingTableTest : public JournalDatabaseTest {
 protected:
  // The driver manager keeps what it read of a data source for the rest of the process, so each
  // backend's source has a name of its own.
  std::string WithoutTable() const { return "Journal" + GetParam().name + "WithoutTable"; }

  // The fixture's data sources and one that reaches a database without the table.
  void AddDataSourceWithoutTable() {
    const fs::path ini = temp_.path() / "odbc.ini";
    fs::copy_file(kDatabaseDir / "odbc.ini", ini);
    std::ofstream source(ini, std::ios::app);
    if (GetParam().name == "sqlite") {
      source << "[" << WithoutTable()
             << "]\nDriver=SQLite3\nDatabase=" << (temp_.path() / "empty.db").string() << "\n";
    } else {
      source << "[" << WithoutTable() << "]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort="
             << FixturePort("POSTGRESQL_PORT") << "\nDatabase=postgres\n";
    }
    setenv("ODBCINI", ini.c_str(), 1);
  }

  static std::string FixturePort(const std::string& name) {
    std::ifstream env(kDatabaseDir / "env");
    for (std::string line; std::getline(env, line);) {
      if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
    }
    return {};
  }
};

TEST_P(JournalMissingTableTest, MissingTableIsPrintedAndSaidInOneLine) {
  AddDataSourceWithoutTable();
  WriteSettings(WithoutTable(), GetParam().dialect);
  const JournalEntry entry{"DNL", "TERM", "/x/y/z/w", "", "NULL", false};
  const bool sqlite = GetParam().name == "sqlite";
  ExpectPrintedFailure(Journal(entry), entry, GetParam().dialect, sqlite ? "HY000" : "42P01");
  ExpectLostRowLine(err_, WithoutTable(), "failed",
                    sqlite ? "HY000] [SQLite]no such table: VARAVIVO.O2008TRANSPROT"
                           : "42P01] ERROR: relation \"varavivo.o2008transprot\" does not exist");
}

INSTANTIATE_TEST_SUITE_P(Databases, JournalMissingTableTest,
                         ::testing::Values(kSqlite, kPostgreSql),
                         [](const auto& info) { return info.param.name; });

// Another program holding the journal's database: the row waits for it within the limits, and a
// lock that outlasts them ends the journal step with the database's error, not a hang.
class JournalLockTest : public JournalDatabaseTest {
 protected:
  // The same SQLite file once more, as a data source whose driver does not wait by itself, so
  // that only the journal's own retrying can get the row in.
  void AddSqliteWithoutBusyTimeout() {
    const fs::path ini = temp_.path() / "odbc.ini";
    fs::copy_file(kDatabaseDir / "odbc.ini", ini);
    std::ofstream(ini, std::ios::app) << "[JournalSQLiteNoWait]\nDriver=SQLite3\nDatabase="
                                      << (kDatabaseDir / "journal.db").string() << "\nTimeout=1\n";
    setenv("ODBCINI", ini.c_str(), 1);
  }

  static JournalLimits Limits(std::chrono::milliseconds busy_wait, std::chrono::seconds query) {
    return {busy_wait, query, std::chrono::milliseconds(20), std::chrono::milliseconds(200)};
  }
};

TEST_P(JournalLockTest, SqliteRowIsWrittenOnceAnotherConnectionReleasesTheFile) {
  AddSqliteWithoutBusyTimeout();
  // The driver's busy timeout waits in the first, the journal's retrying in the second.
  for (const char* dsn : {"JournalSQLite", "JournalSQLiteNoWait"}) {
    WriteSettings(dsn, "SQLITE");
    const std::string terminal = UniqueMarker(std::string("locked-") + dsn);
    const JournalEntry entry{"DNL", terminal, "/a/b/c/d", "", "NULL", false};
    HeldLock lock(dsn, kUser, kPassword, false, "BEGIN EXCLUSIVE", "COMMIT");
    if (std::string(dsn) == "JournalSQLiteNoWait") {
      // Without any waiting, the held file really keeps the row out.
      const JournalEntry control{"DNL", terminal + "-control", "/a/b/c/d", "", "NULL", false};
      ExpectPrintedFailure(
          Journal(control, Limits(std::chrono::milliseconds(0), std::chrono::seconds(1))), control,
          "SQLITE", "HY000] [SQLite]");
      ExpectLostRowLine(err_, "JournalSQLiteNoWait", "stayed busy or locked for 0 ms",
                        "HY000] [SQLite]");
    }
    std::thread release([&lock] {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      lock.Release();
    });
    const std::string printed =
        Journal(entry, Limits(std::chrono::milliseconds(30000), std::chrono::seconds(30)));
    release.join();
    EXPECT_EQ(printed, "") << dsn;
    EXPECT_EQ(err_, "") << dsn;
    EXPECT_EQ(Rows("TRSTRM", Wide(terminal)).size(), 1u) << dsn;
    EXPECT_TRUE(Rows("TRSTRM", Wide(terminal + "-control")).empty()) << dsn;
  }
}

INSTANTIATE_TEST_SUITE_P(Sqlite, JournalLockTest, ::testing::Values(kSqlite),
                         [](const auto& info) { return info.param.name; });

struct TableLock {
  Backend backend;
  bool in_transaction;
  std::string lock_sql, release_sql;
  std::string diagnostic_start;  // the first diagnostic's SQLSTATE when the wait ends
};

std::ostream& operator<<(std::ostream& out, const TableLock& lock) {
  return out << lock.backend.name;
}

class JournalTableLockTest : public ::testing::TestWithParam<TableLock> {};

TEST_P(JournalTableLockTest, TableLockedPastTheLimitEndsWithTheErrorInsteadOfAHang) {
  const TableLock& param = GetParam();
  REQUIRE_DATABASE(param.backend.name);
  ps::testing::TempDir temp;
  UseFixtureDataSources();
  const std::string settings =
      WriteSettingsFile(temp.path(), param.backend.dsn, param.backend.dialect);
  const std::string terminal = UniqueMarker("tablelock");
  const JournalEntry entry{"DNL", terminal, "/a/b/c/d", "", "NULL", false};

  HeldLock lock(param.backend.dsn, kUser, kPassword, param.in_transaction, param.lock_sql,
                param.release_sql);
  // Should the journal wait regardless, the lock ends after a while: the row then arrives and
  // the assertions below fail instead of the test hanging.
  std::promise<void> journal_done;
  std::thread release([&lock, done = journal_done.get_future()] {
    done.wait_for(std::chrono::seconds(30));
    lock.Release();
  });
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  {
    OdbcConnection database;
    WriteJournal(entry, settings, database,
                 {std::chrono::milliseconds(2000), std::chrono::seconds(2),
                  std::chrono::milliseconds(20), std::chrono::milliseconds(200)});
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  journal_done.set_value();
  release.join();

  const std::string head = "Exception bei Datenbank Open\n" +
                           BuildJournalStatement(entry, param.backend.dialect).shown_text + "[" +
                           param.diagnostic_start;
  EXPECT_EQ(printed.substr(0, head.size()), head) << printed;
  ExpectLostRowLine(err, param.backend.dsn, "stayed busy or locked for 2 s",
                    param.diagnostic_start);
  EXPECT_TRUE(ReadJournalRows(param.backend.dsn, kUser, kPassword, param.backend.table, "TRSTRM",
                              Wide(terminal))
                  .empty());
}

INSTANTIATE_TEST_SUITE_P(
    Servers, JournalTableLockTest,
    ::testing::Values(
        // The query timeout ends the wait (statement_timeout: 57014).
        TableLock{kPostgreSql, true, "LOCK TABLE varavivo.o2008transprot IN ACCESS EXCLUSIVE MODE",
                  "", "57014"},
        // The connector ignores the query timeout; the session's lock wait timeout ends it (1205).
        TableLock{kMariaDb, false, "LOCK TABLES VARAVIVO.O2008TRANSPROT WRITE", "UNLOCK TABLES",
                  "HY000"}),
    [](const auto& info) { return info.param.backend.name; });

// A table whose text columns hold 20 characters (scripts/db/create-narrow-postgresql.sh).
TEST(JournalNarrowColumnTest, ValueTooLongIsStoredShortenedAndSaidOnStderr) {
  REQUIRE_DATABASE("postgresql-narrow");
  ps::testing::TempDir temp;
  UseFixtureDataSources();
  const std::string settings =
      WriteSettingsFile(temp.path(), "JournalPostgreSQLNarrow", "POSTGRESQL");
  static std::atomic<int> counter{0};
  const std::string terminal =
      "n" + std::to_string(getpid() % 100000) + "-" + std::to_string(counter++);  // fits 20
  const std::string file = "/srv/terminals/nord/" + std::string(280, 'L');
  const JournalEntry entry{"DNL", terminal, file, "", "Datei gesendet: 123456789", false};

  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  WriteJournal(entry, settings);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(err,
            "portalshuttle: journal column TRSFILE holds 20 characters: its value of 300 "
            "characters was stored shortened to 20\n"
            "portalshuttle: journal column TRSSTA holds 20 characters: its value of 25 "
            "characters was stored shortened to 20\n");

  const std::vector<JournalRow> rows =
      ReadJournalRows("JournalPostgreSQLNarrow", kUser, kPassword, "VARAVIVO.O2008TRANSPROT",
                      "TRSTRM", Wide(terminal));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].TRSFILE, u"/srv/terminals/nord/");
  EXPECT_EQ(rows[0].TRSSTA, u"Datei gesendet: 1234");
  EXPECT_EQ(rows[0].TRSUSR, u"nord");
}

}  // namespace
}  // namespace ps
