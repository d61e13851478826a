/*
 * Tests two journal helpers. ClassifyFailure takes a DBMS name and a list of diagnostic records,
 * each holding a state, a native number and text, and sorts the failure into busy, value too long
 * or other. FitValuesToColumns cuts values in place to the column sizes it is given and returns
 * one record per cut, which ShortenedNotice turns into a message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal/sql_failure.h"
#include "journal/value_fit.h"

namespace ps {
namespace {

TEST(ClassifyFailure, KnowsBusyAndTooLongByStateOrByTheDbmsOwnNumbers) {
  struct Case {
    std::string dbms;
    std::string state;
    long native;
    SqlFailure expected;
  };
  // A native number is read only under the DBMS name it belongs to, so 5 is busy for one name and
  // other for the rest; with an empty name only the state counts, so HYT00 is still busy there
  // while HY000 with 5 is other.
  const Case cases[] = {
      // What the drivers in use report.
      {"SQLite", "HY000", 5, SqlFailure::kBusy},   // database is locked
      {"SQLite", "HY000", 6, SqlFailure::kBusy},   // database table is locked
      {"SQLite", "HY000", 1, SqlFailure::kOther},  // e.g. no such table
      {"MariaDB", "HY000", 1205, SqlFailure::kBusy},
      {"MySQL", "40001", 1213, SqlFailure::kBusy},
      {"MariaDB", "70100", 1969, SqlFailure::kBusy},
      {"MariaDB", "22001", 1406, SqlFailure::kValueTooLong},
      {"MariaDB", "HY000", 1406, SqlFailure::kValueTooLong},
      {"MariaDB", "28000", 1045, SqlFailure::kOther},  // access denied
      {"PostgreSQL", "57014", 7, SqlFailure::kBusy},   // statement timeout
      {"PostgreSQL", "55P03", 7, SqlFailure::kBusy},
      {"PostgreSQL", "40P01", 7, SqlFailure::kBusy},
      {"PostgreSQL", "22001", 7, SqlFailure::kValueTooLong},
      {"PostgreSQL", "42P01", 7, SqlFailure::kOther},  // no such table
      {"Oracle", "HY000", 54, SqlFailure::kBusy},
      {"Oracle", "HY000", 12899, SqlFailure::kValueTooLong},
      {"Microsoft SQL Server", "HYT00", 0, SqlFailure::kBusy},
      {"Microsoft SQL Server", "HY000", 1222, SqlFailure::kBusy},
      {"Microsoft SQL Server", "22001", 8152, SqlFailure::kValueTooLong},
      // A native number means nothing for another DBMS, nor before connecting.
      {"PostgreSQL", "HY000", 5, SqlFailure::kOther},
      {"SQLite", "HY000", 1205, SqlFailure::kOther},
      {"", "HY000", 5, SqlFailure::kOther},
      {"", "HYT00", 0, SqlFailure::kBusy},
      {"", "08001", 0, SqlFailure::kOther},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyFailure(c.dbms, {{c.state, c.native, "text"}}), c.expected)
        << c.dbms << " " << c.state << " " << c.native;
  }
}

TEST(ClassifyFailure, TooLongInAnyRecordDecidesOverBusyAndNoRecordIsOther) {
  const SqlDiagnostic busy{"HYT00", 0, "timeout"};
  const SqlDiagnostic too_long{"22001", 0, "too long"};
  const SqlDiagnostic other{"42000", 0, "syntax"};
  // The busy record comes first, yet too long decides, so every record is looked at and not just
  // the first.
  EXPECT_EQ(ClassifyFailure("PostgreSQL", {busy, too_long}), SqlFailure::kValueTooLong);
  EXPECT_EQ(ClassifyFailure("PostgreSQL", {other, busy}), SqlFailure::kBusy);
  EXPECT_EQ(ClassifyFailure("PostgreSQL", {other}), SqlFailure::kOther);
  // An empty record list falls to kOther rather than to busy.
  EXPECT_EQ(ClassifyFailure("PostgreSQL", {}), SqlFailure::kOther);
}

TEST(FitValuesToColumns, CutsOnlyValuesLongerThanTheirKnownColumnSize) {
  const std::vector<std::string> columns = {"TRSUSR", "TRSTYP", "TRSFILE", "TRSSTA"};
  // The third value is 300 letters plus one non-ASCII byte, 301 bytes in all, and cut to 20 it
  // loses that byte as well. 'nord' is exactly TRSUSR's 4 and stays, TRSTYP has no known size so
  // 'UPL' stays whatever its length, and '12345' is cut to TRSSTA's 3.
  std::vector<std::string> values = {"nord", "UPL", std::string(300, 'L') + "\xFC", "12345"};
  const std::vector<ShortenedValue> shortened =
      FitValuesToColumns(columns, {{"TRSUSR", 4}, {"TRSFILE", 20}, {"TRSSTA", 3}}, values);
  EXPECT_EQ(values, (std::vector<std::string>{"nord", "UPL", std::string(20, 'L'), "123"}));
  // Only the two cut values are reported, in column order; a value exactly as long as its size
  // does not count as a cut.
  ASSERT_EQ(shortened.size(), 2u);
  EXPECT_EQ(shortened[0].column, "TRSFILE");
  EXPECT_EQ(shortened[0].original_length, 301u);
  EXPECT_EQ(shortened[0].column_size, 20u);
  EXPECT_EQ(shortened[1].column, "TRSSTA");
  // The notice names the column, its size, the value's original length and the length it was
  // stored at: 5 characters stored as 3.
  EXPECT_EQ(ShortenedNotice(shortened[1]),
            "portalshuttle: journal column TRSSTA holds 3 characters: its value of 5 characters "
            "was stored shortened to 3");
}

// An empty size map means no size is known, so even 5000 characters stay and nothing is reported.
TEST(FitValuesToColumns, NoKnownSizesLeaveEverythingAlone) {
  std::vector<std::string> values = {"a", std::string(5000, 'x')};
  EXPECT_TRUE(FitValuesToColumns({"TRSUSR", "TRSFILE"}, {}, values).empty());
  EXPECT_EQ(values[1].size(), 5000u);
}

}  // namespace
}  // namespace ps
