// The fleet at a glance: the journal's rows gathered per terminal, judged and counted, failing
// terminals first.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/journal_reader.h"
#include "report/outcome.h"

namespace ps::report {

struct RunView {
  std::string time;
  Direction direction = Direction::kNeither;
  bool succeeded = false;
  std::string status;
};

struct TerminalSummary {
  std::string name;
  std::optional<RunView> last_upload;
  std::optional<RunView> last_download;
  // The latest failure among the runs the report reads: the strip's and the window's.
  std::optional<RunView> last_failure;
  int failed_in_window = 0;
  std::vector<RunView> strip;  // its last runs, oldest first
  // Its last upload or its last download failed.
  bool failing = false;
};

struct FleetSummary {
  int hours = 24;
  std::vector<TerminalSummary> terminals;  // failing ones first, each group in natural name order
  int failing_terminals = 0;
  int runs_in_window = 0;
  int failed_in_window = 0;
  int usage_errors_in_window = 0;  // rows of neither direction or without a terminal
};

// `runs` in any order, as ReadJournalRuns returns them.
FleetSummary SummariseFleet(const std::vector<JournalRun>& runs, int hours);

}  // namespace ps::report
