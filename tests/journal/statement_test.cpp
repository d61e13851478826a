/*
 * Tests the parts of a journal row. TrsUsrFromPath picks one element out of a file path,
 * TimestampExpression gives the current-time SQL for an exact dialect name, and ServerPath chooses
 * the source or target path by transfer type. BuildJournalStatement renders one INSERT twice, once
 * with the values quoted inline for showing and once with placeholders for running, and returns
 * the values as the parameters to bind.
 */
#include <gtest/gtest.h>

#include <string>

#include "journal/journal.h"

namespace ps {
namespace {

TEST(TrsUsrFromPath, TakesTheFourthSlashSeparatedElement) {
  struct Case {
    std::string path;
    std::string trsusr;
  };
  // The result is the text between the third and fourth forward slash:
  // '/data/terminals/nord/Leser.dta' gives 'nord', 'rel/a/b/c/Leser.dta' gives 'c', and '/a//b/c'
  // gives 'b' because the doubled slash makes an empty element. Fewer than four slashes give an
  // empty result, even when the wanted element is the last one, and a path with no forward slash
  // at all, backslashes and the empty path included, gives 'unknown'.
  const Case cases[] = {
      {"/data/terminals/nord/Leser.dta", "nord"},
      {"/Daten/Terminals/Nord/Bewegungsdaten.dta", "Nord"},
      {"/Daten/Terminals/Nord/Unter/Leser.dta", "Nord"},
      {"rel/a/b/c/Leser.dta", "c"},
      {"/Daten/Terminals/Nord", ""},
      {"/Daten/Leser.dta", ""},
      {"/Leser.dta", ""},
      {"Daten/Leser.dta", ""},
      {"////", ""},
      {"/a//b/c", "b"},
      {"Leser.dta", "unknown"},
      {"D:\\Daten\\Terminals\\Nord\\Leser.dta", "unknown"},
      {"", "unknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrsUsrFromPath(c.path), c.trsusr) << c.path;
}

TEST(TimestampExpression, KnowsTheDialectsByTheirExactNames) {
  // Matching is exact: lower or mixed case, a trailing space, the empty name and any unlisted name
  // all give an empty expression.
  EXPECT_EQ(TimestampExpression("ORACLE"), "sysdate");
  EXPECT_EQ(TimestampExpression("MYSQL"), "CURRENT_TIMESTAMP");
  EXPECT_EQ(TimestampExpression("MSSQL"), "getdate()");
  EXPECT_EQ(TimestampExpression("POSTGRESQL"), "CURRENT_TIMESTAMP");
  EXPECT_EQ(TimestampExpression("SQLITE"), "CURRENT_TIMESTAMP");
  for (const char* other : {"oracle", "Mysql", "ORACLE ", "", "DB2"}) {
    EXPECT_EQ(TimestampExpression(other), "") << other;
  }
}

TEST(ServerPath, FollowsTheDirectionInAnyLetterCase) {
  const JournalEntry download{"dNl", "T", "/src/file", "/tgt/file", "", false};
  const JournalEntry upload{"upl", "T", "/src/file", "/tgt/file", "", false};
  const JournalEntry other{"XYZ", "T", "/src/file", "/tgt/file", "", false};
  // The type is compared without regard to letter case; a download gives its source path, an
  // upload its target path, and any other type no server path at all.
  EXPECT_EQ(ServerPath(download), "/src/file");
  EXPECT_EQ(ServerPath(upload), "/tgt/file");
  EXPECT_EQ(ServerPath(other), "");
}

TEST(BuildJournalStatement, ShowsTheFourLinesWithTheValuesInline) {
  const JournalEntry entry{"UPL",
                           "VI_ZOZ_EDU",
                           "Bewegungsdaten.dta",
                           "/Daten/Terminals/Nord/Bewegungsdaten.dta",
                           "ExecPing nicht erfolgreich.",
                           false};
  // This dialect puts sysdate in TRSDAT. TRSUSR 'Nord' comes from the upload's server path, the
  // fourth entry field, while TRSFILE shows the third field as given. Each of the four lines ends
  // in CR-LF, and the first two value lines end in a trailing ', ' before it.
  const JournalStatement statement = BuildJournalStatement(entry, "ORACLE");
  EXPECT_EQ(
      statement.shown_text,
      "INSERT INTO VARAVIVO.O2008TRANSPROT (TRSDAT, TRSUSR, TRSTYP, TRSFILE, TRSTRM, TRSSTA)\r\n"
      "VALUES (sysdate, 'Nord', 'UPL', \r\n"
      "'Bewegungsdaten.dta', 'VI_ZOZ_EDU', \r\n"
      "'ExecPing nicht erfolgreich.')\r\n");
  // The executed text keeps the same layout and the inline time expression, with one ? for each
  // quoted value; parameters holds those values in column order.
  EXPECT_EQ(
      statement.executed_text,
      "INSERT INTO VARAVIVO.O2008TRANSPROT (TRSDAT, TRSUSR, TRSTYP, TRSFILE, TRSTRM, TRSSTA)\r\n"
      "VALUES (sysdate, ?, ?, \r\n"
      "?, ?, \r\n"
      "?)\r\n");
  EXPECT_EQ(statement.parameters,
            (std::vector<std::string>{"Nord", "UPL", "Bewegungsdaten.dta", "VI_ZOZ_EDU",
                                      "ExecPing nicht erfolgreich."}));
}

// Quotes, a comment marker, a backslash and a non-ASCII byte travel only as parameters, so the
// executed text holds no quote at all. For a download both TRSUSR ('c') and TRSFILE come from the
// third field.
TEST(BuildJournalStatement, ValuesNeverReachTheExecutedText) {
  const JournalEntry entry{"DNL", "T'); DROP TABLE x; --", "/a/b/c/M\xFCller's \\p", "", "'",
                           false};
  const JournalStatement statement = BuildJournalStatement(entry, "MYSQL");
  EXPECT_EQ(statement.executed_text.find("DROP"), std::string::npos);
  EXPECT_EQ(statement.executed_text.find('\''), std::string::npos);
  EXPECT_NE(statement.shown_text.find("'T'); DROP TABLE x; --', "), std::string::npos)
      << "the shown text keeps the values as they are, unescaped";
  EXPECT_EQ(statement.parameters, (std::vector<std::string>{"c", "DNL", "/a/b/c/M\xFCller's \\p",
                                                            "T'); DROP TABLE x; --", "'"}));
}

TEST(BuildJournalStatement, UsageErrorRowAndUnknownDialect) {
  // A default entry with a lower-case dialect: with no time expression the text reads 'VALUES (,',
  // and the empty server path gives TRSUSR 'unknown'. The executed text keeps the same gap rather
  // than filling it.
  const JournalStatement statement = BuildJournalStatement(JournalEntry{}, "oracle");
  EXPECT_EQ(
      statement.shown_text,
      "INSERT INTO VARAVIVO.O2008TRANSPROT (TRSDAT, TRSUSR, TRSTYP, TRSFILE, TRSTRM, TRSSTA)\r\n"
      "VALUES (, 'unknown', '', \r\n"
      "'', '', \r\n"
      "'')\r\n");
  EXPECT_NE(statement.executed_text.find("VALUES (, ?, ?, \r\n"), std::string::npos)
      << "the executed statement must fail where the shown one would";
}

}  // namespace
}  // namespace ps
