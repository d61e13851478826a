// The report's one statement: per dialect, the window as a bound parameter, read-only.
#include "report/report_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace ps::report {
namespace {

// A dialect, a window and the one bound parameter it must give.
struct Case {
  const char* dialect;
  int hours;
  std::string parameter;
};

// Lets gtest print the case by its dialect.
void PrintTo(const Case& c, std::ostream* out) { *out << c.dialect; }

class ReportQueryTest : public ::testing::TestWithParam<Case> {};

// The statement has exactly one placeholder and one parameter, and the hours never appear in its
// text. It reads the journal table and keeps at most kStripRuns runs per terminal.
TEST_P(ReportQueryTest, BindsTheWindowAndSplicesNothing) {
  const std::optional<ReportQuery> query = BuildReportQuery(GetParam().dialect, GetParam().hours);
  ASSERT_TRUE(query.has_value());
  EXPECT_EQ(query->parameters, std::vector<std::string>{GetParam().parameter});
  EXPECT_EQ(std::count(query->text.begin(), query->text.end(), '?'), 1);
  // The hours reach the database only as the parameter.
  EXPECT_EQ(query->text.find(std::to_string(GetParam().hours)), std::string::npos);
  EXPECT_NE(query->text.find("FROM VARAVIVO.O2008TRANSPROT"), std::string::npos);
  EXPECT_NE(query->text.find("RUN_NO <= " + std::to_string(kStripRuns)), std::string::npos);
}

// Upper-cased, the statement starts with SELECT and holds no writing keyword and no semicolon, so
// it is a single read.
TEST_P(ReportQueryTest, OnlyReads) {
  std::string upper = BuildReportQuery(GetParam().dialect, GetParam().hours)->text;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  EXPECT_EQ(upper.rfind("SELECT ", 0), 0u);
  for (const char* word : {"INSERT", "UPDATE", "DELETE", "CREATE", "DROP", "ALTER", ";"}) {
    EXPECT_EQ(upper.find(word), std::string::npos) << word;
  }
}

// SQLite takes the window as a modifier text such as "-7 hours"; MySQL and PostgreSQL take the
// bare number.
INSTANTIATE_TEST_SUITE_P(Dialects, ReportQueryTest,
                         ::testing::Values(Case{"SQLITE", 7, "-7 hours"}, Case{"MYSQL", 48, "48"},
                                           Case{"POSTGRESQL", 5, "5"}),
                         [](const auto& info) { return std::string(info.param.dialect); });

// Names must match exactly, so lower case, a trailing blank or an empty name are all refused.
TEST(ReportQueryDialectTest, RefusesDialectsItDoesNotRead) {
  for (const char* dialect : {"ORACLE", "MSSQL", "sqlite", "", "SQLITE "}) {
    EXPECT_FALSE(BuildReportQuery(dialect, 24).has_value()) << dialect;
  }
}

}  // namespace
}  // namespace ps::report
