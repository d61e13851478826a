// portalshuttle-report: the fleet at a glance from portalshuttle's journal.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "report/fleet.h"
#include "report/html_report.h"
#include "report/journal_reader.h"
#include "report/options.h"
#include "report/page_file.h"
#include "report/text_report.h"

namespace {

// The three exit statuses the usage text promises. 2 covers bad arguments, a journal that could
// not be read and a page that could not be written.
constexpr int kAllWell = 0;
constexpr int kSomeFailing = 1;
constexpr int kNoReport = 2;

// Every refusal goes through here, so any failure prints one prefixed line on stderr and exits 2.
int Refuse(const std::string& why) {
  std::fprintf(stderr, "portalshuttle-report: %s\n", why.c_str());
  return kNoReport;
}

std::string LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64] = {};
  // The format string takes at most 64 bytes with the zone name included.
  std::strftime(text, sizeof text, "Generated %Y-%m-%d %H:%M:%S %Z", &local);
  return text;
}

// Colour for people at a terminal, never in mail or files; NO_COLOR turns it off.
bool WantsColour() { return ::isatty(STDOUT_FILENO) == 1 && std::getenv("NO_COLOR") == nullptr; }

}  // namespace

int main(int argc, char** argv) {
  using namespace ps::report;
  ReportOptions options;
  const std::string wrong =
      ParseReportOptions(std::vector<std::string>(argv + 1, argv + argc), options);
  if (!wrong.empty()) {
    std::fputs(ReportUsage().c_str(), stderr);
    return Refuse(wrong);
  }
  if (options.help) {
    std::fputs(ReportUsage().c_str(), stdout);
    return kAllWell;
  }
  std::vector<JournalRun> runs;
  if (const std::string failed = ReadJournalRuns(options.settings_path, options.hours, runs);
      !failed.empty()) {
    // Nothing has been printed yet, so a journal failure leaves stdout empty.
    return Refuse(failed);
  }
  const FleetSummary fleet = SummariseFleet(runs, options.hours);
  // Colour depends on stdout alone, so mail or a pipe gets plain text.
  const std::string text = TextReport(fleet, WantsColour());
  std::fwrite(text.data(), 1, text.size(), stdout);
  // The text is flushed before the page is attempted, so a page that cannot be written still
  // leaves the full text report on stdout, though the exit is then 2.
  std::fflush(stdout);
  if (!options.html_path.empty()) {
    if (const std::string failed = WritePage(options.html_path, HtmlReport(fleet, LocalTimeNow()));
        !failed.empty()) {
      return Refuse(failed);
    }
  }
  // Reached only when the page, if asked for, was written; the failing count alone picks 1 over 0.
  return fleet.failing_terminals > 0 ? kSomeFailing : kAllWell;
}
