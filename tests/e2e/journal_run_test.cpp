// Whole runs that journal into SQLite, MariaDB and PostgreSQL. The servers run outside the test's
// network namespace, so the runs reach them through their unix sockets.
#include <gtest/gtest.h>

#include <unistd.h>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

#include "e2e/harness.h"
#include "journal/journal_rows.h"
#include "support/netns.h"

namespace ps::e2e {
namespace {

const std::string kDatabaseDir = JOURNAL_DB_DIR;

struct Backend {
  const char* name;  // as in the database fixture's status file
  const char* dsn;
  const char* dialect;
  const char* table;  // as read back, without the attached schema
};

void PrintTo(const Backend& backend, std::ostream* out) { *out << backend.name; }

// "NAME=value" from the fixture's env file.
std::string FixtureSetting(const std::string& name) {
  std::ifstream env(kDatabaseDir + "/env");
  for (std::string line; std::getline(env, line);) {
    if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
  }
  return {};
}

bool FixtureReady(const std::string& name) {
  std::ifstream status(kDatabaseDir + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line == name + " ok") return true;
  }
  return false;
}

// The fixture's servers once more as data sources that reach them through their unix sockets,
// and a SQLite file and a PostgreSQL database that lack the journal table.
void AddSocketDataSources(const World& world) {
  std::ofstream ini(world.odbc + "/odbc.ini", std::ios::app);
  const std::string postgresql = "Driver=PostgreSQL Unicode\nServername=" + kDatabaseDir +
                                 "/postgresql/home\nPort=" + FixtureSetting("POSTGRESQL_PORT");
  ini << "[SocketMariaDB]\nDriver=MariaDB\nServer=localhost\nSocket=" << kDatabaseDir
      << "/mariadb/sock\nCHARSET=utf8mb4\n\n"
      << "[SocketPostgreSQL]\n"
      << postgresql << "\nDatabase=journal\n\n"
      << "[SqliteWithoutTable]\nDriver=SQLite3\nDatabase=" << world.root << "/empty.sqlite\n\n"
      << "[SocketPostgreSQLWithoutTable]\n"
      << postgresql << "\nDatabase=postgres\n\n";
}

// Skips the test, or fails it where the databases are required, when `name` is not running.
#define REQUIRE_SERVER(name)                                                                      \
  if (std::string(name) != "sqlite" && !FixtureReady(name)) {                                     \
    const char* required = std::getenv("PORTALSHUTTLE_REQUIRE_DATABASES");                        \
    if (required != nullptr && std::string(required) == "1") FAIL() << name << " is not running"; \
    GTEST_SKIP() << name << " is not running (see " << kDatabaseDir << "/status)";                \
  }

// A world of its own for each run, in a private network namespace, with every data source.
class JournalWorld {
 protected:
  void EnterWorld(const std::string& dsn, const std::string& dialect, const std::string& password) {
    std::string error;
    if (!ps::testing::EnterPrivateNetworkNamespace(&error)) GTEST_SKIP() << error;
    ASSERT_TRUE(World::Create(world_, &error)) << error;
    AddSocketDataSources(world_);
    world_.WriteSettings(dsn, dialect, "journal", password);
    setenv("ODBCSYSINI", world_.odbc.c_str(), 1);
    setenv("ODBCINI", (world_.odbc + "/odbc.ini").c_str(), 1);
  }

  World world_;
};

class JournalRunTest : public ::testing::TestWithParam<Backend>, protected JournalWorld {
 protected:
  void SetUp() override {
    REQUIRE_SERVER(GetParam().name);
    EnterWorld(GetParam().dsn, GetParam().dialect, "journal-pw");
  }
  void TearDown() override { world_.Remove(); }
};

TEST_P(JournalRunTest, UploadLeavesExactlyItsRowWithEveryCharacterIntact) {
  Simulator simulator(world_.terminal, world_.root, {});
  ASSERT_TRUE(simulator.ready()) << simulator.Log();
  const std::string marker = std::to_string(::getpid()) + "-" + std::to_string(std::time(nullptr));
  const std::string name = "M\xFCller's \\" + marker + ".dta";  // Windows-1252 ü
  WriteFile(world_.terminal + "/" + name, "Zeile\r\n");
  const std::string target = world_.server + "/B.dta";

  const ProcessResult run = world_.RunTool({"UPL", "127.0.0.1", name, target, "0"});
  const std::string status = "Datei \"" + target + "\" erfolgreich empfangen und gespeichert";
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.out, status + "\n");

  const std::u16string wide_name =
      u"M\u00FCller's \\" + std::u16string(marker.begin(), marker.end()) + u".dta";
  const auto rows = ps::testing::ReadJournalRows(GetParam().dsn, "journal", "journal-pw",
                                                 GetParam().table, "TRSFILE", wide_name);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].TRSUSR, u"nord");
  EXPECT_EQ(rows[0].TRSTYP, u"UPL");
  EXPECT_EQ(rows[0].TRSTRM, u"127.0.0.1");
  EXPECT_EQ(rows[0].TRSSTA, std::u16string(status.begin(), status.end()));
  EXPECT_TRUE(rows[0].TRSDAT.has_value());
}

INSTANTIATE_TEST_SUITE_P(Databases, JournalRunTest,
                         ::testing::Values(Backend{"sqlite", "JOURNAL", "SQLITE", "O2008TRANSPROT"},
                                           Backend{"mariadb", "SocketMariaDB", "MYSQL",
                                                   "VARAVIVO.O2008TRANSPROT"},
                                           Backend{"postgresql", "SocketPostgreSQL", "POSTGRESQL",
                                                   "VARAVIVO.O2008TRANSPROT"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A journal that cannot take the row changes neither the exit code nor stdout's status; stderr
// says so in one line with the database's first diagnostic.
struct JournalFailure {
  const char* name;
  const char* server;  // as in the database fixture's status file
  const char* dsn;
  const char* dialect;
  const char* password;
  std::string diagnostic;  // how the first diagnostic begins
};

void PrintTo(const JournalFailure& failure, std::ostream* out) { *out << failure.name; }

class JournalFailureRunTest : public ::testing::TestWithParam<JournalFailure>,
                              protected JournalWorld {
 protected:
  void SetUp() override {
    REQUIRE_SERVER(GetParam().server);
    EnterWorld(GetParam().dsn, GetParam().dialect, GetParam().password);
  }
  void TearDown() override { world_.Remove(); }
};

TEST_P(JournalFailureRunTest, SuccessfulRunStillEndsWith0AndSaysTheRowIsLostInOneLine) {
  Simulator simulator(world_.terminal, world_.root, {});
  ASSERT_TRUE(simulator.ready()) << simulator.Log();
  WriteFile(world_.terminal + "/B.dta", "Zeile\r\n");
  const std::string target = world_.server + "/B.dta";
  const ProcessResult run = world_.RunTool({"UPL", "127.0.0.1", "B.dta", target, "0"});

  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(ReadFile(target), "Zeile\r\n");
  // The database's words in the journal's own form, then the status.
  const std::string status = "Datei \"" + target + "\" erfolgreich empfangen und gespeichert\n";
  EXPECT_EQ(run.out.rfind("Exception bei Datenbank Open\nINSERT INTO VARAVIVO.O2008TRANSPROT", 0),
            0u)
      << run.out;
  EXPECT_TRUE(run.out.ends_with("\n\n" + status)) << run.out;
  const std::string line = "portalshuttle: the journal row of this run is lost: data source \"" +
                           std::string(GetParam().dsn) + "\" failed: [" + GetParam().diagnostic;
  EXPECT_EQ(run.err.substr(0, line.size()), line) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, JournalFailureRunTest,
    ::testing::Values(JournalFailure{"UnknownDataSource", "sqlite", "NoSuchSource", "SQLITE", "",
                                     "IM002] [unixODBC][Driver Manager]Data source name not found"},
                      JournalFailure{"WrongPassword", "mariadb", "SocketMariaDB", "MYSQL", "falsch",
                                     "28000] [unixODBC][ma-"},
                      JournalFailure{"MissingTableSqlite", "sqlite", "SqliteWithoutTable", "SQLITE",
                                     "", "HY000] [SQLite]no such table: VARAVIVO.O2008TRANSPROT"},
                      JournalFailure{
                          "MissingTablePostgresql", "postgresql", "SocketPostgreSQLWithoutTable",
                          "POSTGRESQL", "journal-pw",
                          "42P01] ERROR: relation \"varavivo.o2008transprot\" does not exist"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ps::e2e
