/*
 * Turns the report's arguments into ReportOptions and gives the usage text. Arguments are read
 * left to right; the three valued options take the next argument whole as their value, a repeated
 * option overwrites the earlier one, and the first problem found ends parsing with its message,
 * leaving `options` partly filled.
 */
#include "report/options.h"

#include <charconv>

#include "common/text.h"

namespace ps::report {
namespace {

// Ten years of journal is the widest window that makes sense to count over.
constexpr int kMostHours = 24 * 366 * 10;

// std::from_chars refuses a leading '+' or blank, and stop != end refuses trailing text: "24h"
// reads 24 but stops at 'h', so it is refused. Out-of-int input gives an error, and 0 or 87841
// fail the range check.
std::string ParseHours(const std::string& value, int& hours) {
  int parsed = 0;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, parsed);
  if (error != std::errc() || stop != end || parsed < 1 || parsed > kMostHours) {
    return "--hours wants a whole number from 1 to " + std::to_string(kMostHours) + ", not \"" +
           MaskControlBytes(value) + "\"";
  }
  hours = parsed;
  return {};
}

}  // namespace

// --help only sets a flag and parsing goes on, so a bad argument anywhere still makes main print
// the usage to stderr and exit 2.
std::string ParseReportOptions(const std::vector<std::string>& args, ReportOptions& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    // Only exact matches count: "--hours=5" is an unknown argument.
    if (arg != "--settings" && arg != "--hours" && arg != "--html") {
      // Another program may pass anything on; what is echoed cannot act on a terminal.
      return "unknown argument \"" + MaskControlBytes(arg) + "\"";
    }
    // Any non-empty next argument is taken as the value, even one starting with "--": "--settings
    // --hours" names a settings file called "--hours".
    if (i + 1 >= args.size() || args[i + 1].empty()) return arg + " wants a value";
    const std::string& value = args[++i];
    if (arg == "--settings") options.settings_path = value;
    if (arg == "--html") options.html_path = value;
    if (arg == "--hours") {
      if (std::string error = ParseHours(value, options.hours); !error.empty()) return error;
    }
  }
  return {};
}

std::string ReportUsage() {
  return "Usage: portalshuttle-report [--settings FILE] [--hours N] [--html FILE]\n"
         "Shows every terminal's last upload and download from portalshuttle's journal,\n"
         "failing terminals first.\n"
         "\n"
         "  --settings FILE  the settings file naming the journal's data source\n"
         "                   (default ../../Keoyy/96499, as portalshuttle reads it)\n"
         "  --hours N        count failures over the last N hours (default 24)\n"
         "  --html FILE      also write the report as a web page to FILE\n"
         "  --help           show this text\n"
         "\n"
         "Exit status: 0 no terminal failing, 1 some terminal failing, 2 no report.\n";
}

}  // namespace ps::report
