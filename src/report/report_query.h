// The one statement the report runs against the journal. It returns, per terminal, its last runs
// for the strip, its last run of each transfer type, and every run of the time window, each row
// marked with its place among the terminal's runs and whether it lies in the window. The window
// is counted back from the database's own clock, the clock that stamped TRSDAT.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ps::report {

// Runs shown per terminal in the page's strip.
inline constexpr int kStripRuns = 30;

// Columns of every row, in this order.
enum ReportColumn { kTerminal, kTransferTyp, kTime, kStatus, kRunNumber, kInWindow, kColumnCount };

struct ReportQuery {
  std::string text;                     // with '?' for each parameter
  std::vector<std::string> parameters;  // bound in order, never spliced into the text
};

// The statement for a dialect of the settings file (SQLITE, MYSQL, POSTGRESQL) and a window of
// `hours`; none for a dialect the report does not know.
std::optional<ReportQuery> BuildReportQuery(std::string_view dialect, int hours);

}  // namespace ps::report
