// The web page: self-contained, escaped, one strip per terminal with a tooltip per run.
#include "report/html_report.h"

#include <gtest/gtest.h>

#include "report/display_text.h"

namespace ps::report {
namespace {

// Counts non-overlapping matches by resuming each search just past the previous match.
std::size_t Count(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// Holds markup, single and double quotes, an ampersand and a two-byte UTF-8 letter. Each must come
// out escaped, with the UTF-8 bytes unchanged.
const std::string kHostile = "550 <script>alert('x')</script> & \"M\xC3\xBCller\"";

// t<1> has a failed upload as run 1 (its newest) and a good download as run 2, and t2 has one good
// download. The terminal name carries markup too.
FleetSummary SampleFleet() {
  return SummariseFleet({{"t<1>", "UPL", "2024-05-01 10:00:00", kHostile, 1, true},
                         {"t<1>", "DNL", "2024-05-01 09:00:00", "250 ok", 2, true},
                         {"t2", "DNL", "2024-05-01 08:00:00", "250 ok", 1, true}},
                        24);
}

// Terminal names, statuses and the caller's heading text all come out as entities for < > & " and
// '. No raw markup from the rows reaches the page.
TEST(HtmlReportTest, EscapesEveryJournalText) {
  const std::string page = HtmlReport(SampleFleet(), "Generated <now>");
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("t<1>"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"terminal\">t&lt;1&gt;</td>"), std::string::npos);
  EXPECT_NE(page.find("550 &lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; "
                      "&quot;M\xC3\xBCller&quot;"),
            std::string::npos);
  EXPECT_NE(page.find("Generated &lt;now&gt;"), std::string::npos);
}

// Each run is a span classed ok or fail. Its title holds time, TRSTYP and status on separate
// lines, and a download shows the letter D.
TEST(HtmlReportTest, OneStripPerTerminalWithATooltipPerRun) {
  const std::string page = HtmlReport(SampleFleet(), "now");
  EXPECT_EQ(Count(page, "<div class=\"strip\">"), 2u);
  EXPECT_EQ(Count(page, "<span class=\"run ok\""), 2u);
  EXPECT_EQ(Count(page, "<span class=\"run fail\""), 1u);
  EXPECT_NE(page.find("<span class=\"run fail\" title=\"2024-05-01 10:00:00\nUPL\n550 &lt;"),
            std::string::npos);
  EXPECT_NE(page.find("title=\"2024-05-01 09:00:00\nDNL\n250 ok\">D</span>"), std::string::npos);
  // Oldest first: the terminal's download comes before its later upload.
  EXPECT_LT(page.find("2024-05-01 09:00:00\nDNL"), page.find("2024-05-01 10:00:00\nUPL"));
}

// Exactly one row per terminal, and the failing terminal's row comes before the healthy one.
TEST(HtmlReportTest, FailingRowsFirstAndMarked) {
  const std::string page = HtmlReport(SampleFleet(), "now");
  EXPECT_EQ(Count(page, "<tr class=\"failing\">"), 1u);
  EXPECT_EQ(Count(page, "<tr class=\"healthy\">"), 1u);
  EXPECT_LT(page.find("<tr class=\"failing\">"), page.find("<tr class=\"healthy\">"));
}

// The page begins with the doctype, declares UTF-8, styles itself for print and refers to nothing
// outside. Its totals line counts terminals, failing ones, window runs and failures.
TEST(HtmlReportTest, NeedsNothingFromOutsideAndPrints) {
  const std::string page = HtmlReport(SampleFleet(), "now");
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("@media print"), std::string::npos);
  for (const char* outside : {"<script", "<link", "src=", "href=", "@import", "url("}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
  EXPECT_NE(page.find("2 terminals, 1 failing; 3 runs in the last 24 hours, 1 failed"),
            std::string::npos);
}

}  // namespace
}  // namespace ps::report
