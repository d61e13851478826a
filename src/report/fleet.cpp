#include "report/fleet.h"

#include <algorithm>
#include <map>

#include "report/report_query.h"

namespace ps::report {
namespace {

bool IsUsageError(const JournalRun& run) {
  return run.terminal.empty() || DirectionOf(run.transfer_typ) == Direction::kNeither;
}

RunView ViewOf(const JournalRun& run) {
  const Direction direction = DirectionOf(run.transfer_typ);
  return {run.time, direction, RunSucceeded(direction, run.status), run.status};
}

// `runs` latest first.
TerminalSummary SummariseTerminal(const std::string& name,
                                  const std::vector<const JournalRun*>& runs) {
  TerminalSummary terminal;
  terminal.name = name;
  for (const JournalRun* run : runs) {
    const RunView view = ViewOf(*run);
    std::optional<RunView>& last =
        view.direction == Direction::kUpload ? terminal.last_upload : terminal.last_download;
    if (!last) last = view;
    if (!view.succeeded && !terminal.last_failure) terminal.last_failure = view;
    if (!view.succeeded && run->in_window) ++terminal.failed_in_window;
    if (run->run_number <= kStripRuns) terminal.strip.insert(terminal.strip.begin(), view);
  }
  terminal.failing = (terminal.last_upload && !terminal.last_upload->succeeded) ||
                     (terminal.last_download && !terminal.last_download->succeeded);
  return terminal;
}

}  // namespace

FleetSummary SummariseFleet(const std::vector<JournalRun>& runs, int hours) {
  FleetSummary fleet;
  fleet.hours = hours;
  std::map<std::string, std::vector<const JournalRun*>> by_terminal;
  for (const JournalRun& run : runs) {
    if (IsUsageError(run)) {
      if (run.in_window) ++fleet.usage_errors_in_window;
      continue;
    }
    by_terminal[run.terminal].push_back(&run);
    if (!run.in_window) continue;
    ++fleet.runs_in_window;
    if (!RunSucceeded(DirectionOf(run.transfer_typ), run.status)) ++fleet.failed_in_window;
  }
  for (auto& [name, terminal_runs] : by_terminal) {
    std::stable_sort(terminal_runs.begin(), terminal_runs.end(),
                     [](const JournalRun* a, const JournalRun* b) {
                       return a->run_number < b->run_number;
                     });
    fleet.terminals.push_back(SummariseTerminal(name, terminal_runs));
    if (fleet.terminals.back().failing) ++fleet.failing_terminals;
  }
  // The map gave them by name; failing ones move to the front, keeping that order.
  std::stable_partition(fleet.terminals.begin(), fleet.terminals.end(),
                        [](const TerminalSummary& t) { return t.failing; });
  return fleet;
}

}  // namespace ps::report
