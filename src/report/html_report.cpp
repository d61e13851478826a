/*
 * Renders a FleetSummary as one HTML page with its style inline: a heading, a header row, one
 * TerminalRow per terminal in the summary's order, and the totals from TotalsLine. Each text from
 * the journal or the caller passes through HtmlEscaped before it enters markup or an attribute.
 * Fixed words and numbers go in as they are. The row class "failing" or "healthy" picks the colour
 * of the state cell in kStyle, and each strip cell takes the class "ok" or "fail".
 */
#include "report/html_report.h"

#include "report/display_text.h"
#include "report/report_query.h"
#include "report/text_report.h"

namespace ps::report {
namespace {

// Cells keep a letter as well as their colour, so that a page printed without colour still
// tells uploads from downloads and failures (crossed out) from successes.
constexpr const char* kStyle = R"(
body { font-family: sans-serif; margin: 1.5em; color: #111; }
h1 { font-size: 1.3em; margin: 0 0 0.2em 0; }
p.generated { margin: 0 0 1em 0; color: #444; }
table { border-collapse: collapse; }
th, td { border: 1px solid #bbb; padding: 0.25em 0.5em; text-align: left; vertical-align: top; }
th { background: #eee; }
td.count { text-align: right; }
tr.failing td.state { background: #c62828; color: #fff; font-weight: bold; }
tr.healthy td.state { background: #2e7d32; color: #fff; }
span.failed { color: #b71c1c; font-weight: bold; }
span.ok { color: #1b5e20; }
div.strip { display: flex; gap: 2px; }
div.strip span.run { display: inline-block; width: 1.2em; height: 1.4em; line-height: 1.4em;
  text-align: center; font-size: 0.8em; color: #fff; border: 1px solid #555; }
span.run.ok { background: #2e7d32; }
span.run.fail { background: #c62828; text-decoration: line-through; font-weight: bold; }
p.totals { margin-top: 1em; font-weight: bold; }
@media print {
  body { margin: 0; font-size: 9pt; }
  th, td, span.run { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  tr { break-inside: avoid; }
  span.run.fail { border: 2px solid #000; }
}
)";

std::string DirectionName(Direction direction) {
  switch (direction) {
    case Direction::kUpload: return "UPL";
    case Direction::kDownload: return "DNL";
    case Direction::kNeither: break;
  }
  // Reached for kNeither, and for any value the switch does not name.
  return "?";
}

std::string RunCell(const std::optional<RunView>& run) {
  // Shown as a dash when the terminal has no run in that direction.
  if (!run) return "<td>-</td>";
  // The word is both the span's class and its visible text, matching span.ok and span.failed in
  // kStyle.
  const char* word = run->succeeded ? "ok" : "failed";
  return "<td>" + HtmlEscaped(ShownTime(run->time)) + " <span class=\"" + word + "\">" + word +
         "</span></td>";
}

std::string StripCell(const RunView& run) {
  // The newlines become line breaks in the tooltip. The whole title is escaped, status from the
  // journal included, because it sits inside an attribute.
  const std::string title = ShownTime(run.time) + "\n" + DirectionName(run.direction) + "\n" +
                            run.status;
  return "<span class=\"run " + std::string(run.succeeded ? "ok" : "fail") + "\" title=\"" +
         HtmlEscaped(title) + "\">" + DirectionName(run.direction).substr(0, 1) + "</span>";
}

std::string TerminalRow(const TerminalSummary& terminal) {
  std::string strip;
  // The strip is kept oldest first, so cells read left to right from oldest to newest.
  for (const RunView& run : terminal.strip) strip += StripCell(run);
  return std::string("<tr class=\"") + (terminal.failing ? "failing" : "healthy") + "\">" +
         "<td class=\"state\">" + (terminal.failing ? "FAIL" : "ok") + "</td>" +
         "<td class=\"terminal\">" + HtmlEscaped(terminal.name) + "</td>" +
         RunCell(terminal.last_upload) + RunCell(terminal.last_download) +
         "<td class=\"count\">" + std::to_string(terminal.failed_in_window) + "</td>" +
         "<td class=\"status\">" +
         (terminal.last_failure ? HtmlEscaped(terminal.last_failure->status) : "") + "</td>" +
         "<td><div class=\"strip\">" + strip + "</div></td></tr>\n";
}

}  // namespace

std::string HtmlReport(const FleetSummary& fleet, const std::string& generated) {
  std::string rows;
  for (const TerminalSummary& terminal : fleet.terminals) rows += TerminalRow(terminal);
  // fleet.hours appears both in the generated line and in the column heading, and kStripRuns in
  // the strip's heading. The `generated` text is escaped like journal text.
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<title>portalshuttle fleet report</title>\n<style>" +
         std::string(kStyle) +
         "</style>\n</head>\n<body>\n<h1>portalshuttle fleet report</h1>\n"
         "<p class=\"generated\">" +
         HtmlEscaped(generated) + "; failures counted over the last " +
         std::to_string(fleet.hours) + " hours</p>\n<table id=\"fleet\">\n<thead><tr>" +
         "<th>State</th><th>Terminal</th><th>Last upload</th><th>Last download</th>" +
         "<th>Failed " + std::to_string(fleet.hours) + " h</th><th>Last failure</th>" +
         "<th>Last " + std::to_string(kStripRuns) + " runs (oldest first)</th>" +
         "</tr></thead>\n<tbody>\n" + rows + "</tbody>\n</table>\n<p class=\"totals\">" +
         HtmlEscaped(TotalsLine(fleet)) + "</p>\n</body>\n</html>\n";
}

}  // namespace ps::report
