#include "report/fleet.h"

#include <algorithm>
#include <map>
#include <string_view>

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

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The run of digits starting at `at`, without its leading zeros; `at` moves past it.
std::string_view DigitRun(std::string_view text, std::size_t& at) {
  while (at < text.size() && text[at] == '0' && at + 1 < text.size() && IsDigit(text[at + 1])) ++at;
  const std::size_t start = at;
  while (at < text.size() && IsDigit(text[at])) ++at;
  return text.substr(start, at - start);
}

// Terminal names in the order people count them: digit runs compare by their value, so 127.0.1.9
// comes before 127.0.1.10 and kasse-2 before kasse-10. Names equal that way ("a01", "a1") fall
// back to their bytes, so that the order stays strict.
bool NaturalLess(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      const std::string_view x = DigitRun(a, i);
      const std::string_view y = DigitRun(b, j);
      if (x.size() != y.size()) return x.size() < y.size();
      if (x != y) return x < y;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return j < b.size();
  return a < b;
}

struct NaturalOrder {
  bool operator()(const std::string& a, const std::string& b) const { return NaturalLess(a, b); }
};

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
  std::map<std::string, std::vector<const JournalRun*>, NaturalOrder> by_terminal;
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
    std::stable_sort(
        terminal_runs.begin(), terminal_runs.end(),
        [](const JournalRun* a, const JournalRun* b) { return a->run_number < b->run_number; });
    fleet.terminals.push_back(SummariseTerminal(name, terminal_runs));
    if (fleet.terminals.back().failing) ++fleet.failing_terminals;
  }
  // The map gave them by name; failing ones move to the front, keeping that order.
  std::stable_partition(fleet.terminals.begin(), fleet.terminals.end(),
                        [](const TerminalSummary& t) { return t.failing; });
  return fleet;
}

}  // namespace ps::report
