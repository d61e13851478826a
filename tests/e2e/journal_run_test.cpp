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

class JournalRunTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    const std::string name = GetParam().name;
    if (name != "sqlite" && !FixtureReady(name)) {
      const char* required = std::getenv("PORTALSHUTTLE_REQUIRE_DATABASES");
      if (required != nullptr && std::string(required) == "1") FAIL() << name << " is not running";
      GTEST_SKIP() << name << " is not running (see " << kDatabaseDir << "/status)";
    }
    std::string error;
    if (!ps::testing::EnterPrivateNetworkNamespace(&error)) GTEST_SKIP() << error;
    ASSERT_TRUE(World::Create(world_, &error)) << error;
    AddSocketDataSources();
    world_.WriteSettings(GetParam().dsn, GetParam().dialect, "journal", "journal-pw");
    setenv("ODBCSYSINI", world_.odbc.c_str(), 1);
    setenv("ODBCINI", (world_.odbc + "/odbc.ini").c_str(), 1);
  }
  void TearDown() override { world_.Remove(); }

  void AddSocketDataSources() const {
    std::ofstream ini(world_.odbc + "/odbc.ini", std::ios::app);
    ini << "[SocketMariaDB]\nDriver=MariaDB\nServer=localhost\nSocket=" << kDatabaseDir
        << "/mariadb/sock\nCHARSET=utf8mb4\n\n"
        << "[SocketPostgreSQL]\nDriver=PostgreSQL Unicode\nServername=" << kDatabaseDir
        << "/postgresql/home\nPort=" << FixtureSetting("POSTGRESQL_PORT") << "\nDatabase=journal\n\n";
  }

  World world_;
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

}  // namespace
}  // namespace ps::e2e
