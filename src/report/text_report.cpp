/*
 * Lays out the fleet summary as text columns. Each terminal becomes a Line of six Cells, each
 * cell's text with an optional colour. Render then makes two passes: first it finds each column's
 * widest display width over all lines, header included, then it pads every cell to that width.
 * TotalsLine follows as the last line.
 */
#include "report/text_report.h"

#include <array>
#include <vector>

#include "report/display_text.h"

namespace ps::report {
namespace {

// ANSI escape sequences, and kPlain resets them; written only when Render is asked for colour.
constexpr const char* kRed = "\033[31m";
constexpr const char* kBoldRed = "\033[1;31m";
constexpr const char* kGreen = "\033[32m";
constexpr const char* kPlain = "\033[0m";
// Must match the six cells that TerminalLine and the heading in TextReport each build.
constexpr std::size_t kColumns = 6;
constexpr const char* kGap = "  ";

struct Cell {
  std::string text;
  const char* colour = nullptr;  // none: plain
};
using Line = std::array<Cell, kColumns>;

// Adds "s" to the word unless the count is 1: 1 gives "1 hour", 0 gives "0 hours".
std::string Plural(int count, const std::string& word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// No run of that direction shows "-" uncoloured. Otherwise the run's time shows with "ok" in green
// or "failed" in red.
Cell RunCell(const std::optional<RunView>& run) {
  if (!run) return {"-"};
  if (run->succeeded) return {ShownTime(run->time) + " ok", kGreen};
  return {ShownTime(run->time) + " failed", kRed};
}

// A terminal with no failure has an empty last column, which Render trims away with the blanks
// before it.
Line TerminalLine(const TerminalSummary& terminal) {
  return {Cell{terminal.failing ? "FAIL" : "ok", terminal.failing ? kBoldRed : kGreen},
          Cell{terminal.name},
          RunCell(terminal.last_upload),
          RunCell(terminal.last_download),
          Cell{std::to_string(terminal.failed_in_window),
               terminal.failed_in_window > 0 ? kRed : nullptr},
          Cell{terminal.last_failure ? terminal.last_failure->status : ""}};
}

std::string Render(const std::vector<Line>& lines, bool colour) {
  std::array<std::size_t, kColumns> widths{};
  for (const Line& line : lines) {
    for (std::size_t i = 0; i < kColumns; ++i) {
      // Widths use DisplayWidth, not byte counts, so multi-byte UTF-8 names still line up.
      widths[i] = std::max(widths[i], DisplayWidth(line[i].text));
    }
  }
  std::string out;
  for (const Line& line : lines) {
    std::string text;
    for (std::size_t i = 0; i < kColumns; ++i) {
      // The last column is not padded: no trailing blanks.
      const std::string cell =
          i + 1 < kColumns ? PaddedTo(line[i].text, widths[i]) + kGap : line[i].text;
      if (colour && line[i].colour != nullptr) {
        // Colour the words only, so that the padding lines up in every terminal.
        const std::size_t words = line[i].text.size();
        // The first text.size() bytes of the cell are taken as its words and the rest as padding
        // and gap. Escape codes wrap only the words, so they add no columns to what lines up.
        text += line[i].colour + cell.substr(0, words) + kPlain + cell.substr(words);
      } else {
        text += cell;
      }
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text + "\n";
  }
  return out;
}

}  // namespace

// The failing and failed counts are bare numbers, not pluralised: "6 terminals, 3 failing; 1 run
// in the last 24 hours, 5 failed; 0 usage error rows".
std::string TotalsLine(const FleetSummary& fleet) {
  return Plural(static_cast<int>(fleet.terminals.size()), "terminal") + ", " +
         std::to_string(fleet.failing_terminals) + " failing; " +
         Plural(fleet.runs_in_window, "run") + " in the last " + Plural(fleet.hours, "hour") +
         ", " + std::to_string(fleet.failed_in_window) + " failed; " +
         Plural(fleet.usage_errors_in_window, "usage error row");
}

std::string TextReport(const FleetSummary& fleet, bool colour) {
  // The heading is measured with the other lines, so "FAILED 24H" can set that column's width.
  std::vector<Line> lines = {{Cell{"STATE"}, Cell{"TERMINAL"}, Cell{"LAST UPLOAD"},
                              Cell{"LAST DOWNLOAD"},
                              Cell{"FAILED " + std::to_string(fleet.hours) + "H"},
                              Cell{"LAST FAILURE"}}};
  for (const TerminalSummary& terminal : fleet.terminals) lines.push_back(TerminalLine(terminal));
  return Render(lines, colour) + TotalsLine(fleet) + "\n";
}

}  // namespace ps::report
