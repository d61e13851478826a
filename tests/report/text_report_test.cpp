// The text report: aligned columns, failing terminals first, totals, colour only when asked.
#include "report/text_report.h"

#include <gtest/gtest.h>

#include <sstream>

#include "report/display_text.h"

namespace ps::report {
namespace {

// Splits on newlines; a final newline adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// VI_ZOZ_EDU has a stored upload with fractional seconds. Müller-Leser's newest run, run 1, is a
// timed-out download. The last row, with no terminal and no type, is a usage error.
FleetSummary SampleFleet() {
  const std::string stored = "Datei \"/d/a\" erfolgreich empfangen und gespeichert";
  return SummariseFleet(
      {{"VI_ZOZ_EDU", "UPL", "2024-05-01 10:00:00.250000", stored, 1, true},
       {"M\xC3\xBCller-Leser", "DNL", "2024-05-01 09:00:00", "Terminal Timeout", 1, true},
       {"M\xC3\xBCller-Leser", "DNL", "2024-05-01 08:00:00", "250 ok", 2, true},
       {"", "", "2024-05-01 08:30:00", "", 1, true}},
      24);
}

// Columns pad by characters, not bytes: "Müller-Leser" is 12 characters in 13 bytes and gets two
// blanks, like the 14-wide TERMINAL column. Times drop the fraction, a missing run shows "-", and
// a terminal with no failure ends after its count. The usage error row is counted in the totals
// only.
TEST(TextReportTest, OneAlignedLinePerTerminalFailingFirstThenTotals) {
  const std::vector<std::string> lines = Lines(TextReport(SampleFleet(), false));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            "STATE  TERMINAL      LAST UPLOAD             LAST DOWNLOAD               FAILED 24H"
            "  LAST FAILURE");
  EXPECT_EQ(lines[1],
            "FAIL   M\xC3\xBCller-Leser  -                       2024-05-01 09:00:00 failed  1   "
            "        Terminal Timeout");
  EXPECT_EQ(lines[2],
            "ok     VI_ZOZ_EDU    2024-05-01 10:00:00 ok  -                           0");
  EXPECT_EQ(lines[3],
            "2 terminals, 1 failing; 3 runs in the last 24 hours, 1 failed; 1 usage error row");
}

// Without colour the text holds no escape byte at all.
TEST(TextReportTest, WithoutColourHoldsNoEscapeByte) {
  EXPECT_EQ(TextReport(SampleFleet(), false).find('\x1B'), std::string::npos);
}

// FAIL is bold red, ok is green and a failed run is red.
TEST(TextReportTest, ColourWrapsTheWordsAndKeepsTheColumns) {
  const std::string coloured = TextReport(SampleFleet(), true);
  EXPECT_NE(coloured.find("\x1B[1;31mFAIL\x1B[0m"), std::string::npos);
  EXPECT_NE(coloured.find("\x1B[32mok\x1B[0m"), std::string::npos);
  EXPECT_NE(coloured.find("\x1B[31m2024-05-01 09:00:00 failed\x1B[0m"), std::string::npos);
  // Without its colour codes the text is the plain report, character for character.
  std::string stripped;
  // Drops each escape sequence from its ESC byte through the next 'm'. Matching the plain report
  // shows the padding is worked out without the colour codes.
  for (std::size_t i = 0; i < coloured.size(); ++i) {
    if (coloured[i] == '\x1B') {
      i = coloured.find('m', i);
      continue;
    }
    stripped += coloured[i];
  }
  EXPECT_EQ(stripped, TextReport(SampleFleet(), false));
}

// With no rows there is still a heading and a totals line. The totals use the plural for zero and
// give the window's hours.
TEST(TextReportTest, EmptyJournalStillGivesHeadingAndTotals) {
  const std::vector<std::string> lines = Lines(TextReport(SummariseFleet({}, 48), false));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1],
            "0 terminals, 0 failing; 0 runs in the last 48 hours, 0 failed; 0 usage error rows");
}

}  // namespace
}  // namespace ps::report
