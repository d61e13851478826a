/*
 * Words the run's reports for stderr: why the arguments do not fit, and which transfer failed and
 * why. Every text taken from arguments or replies passes through MaskControlBytes before it is
 * quoted or joined. ReportOnStderr puts the application title in front and flushes at once.
 */
#include "driver/run_report.h"

#include <cstdio>

#include "common/text.h"
#include "host/application.h"

namespace ps {

namespace {

// Built in place: GCC 12 at -O3 takes '"' + a temporary string for overlapping copies
// (-Wrestrict, a false alarm that would stop a Release build).
std::string Quoted(const std::string& text) {
  // Masking happens before the quotes are added, so the quotes themselves are never replaced.
  std::string quoted = MaskControlBytes(text);
  quoted.insert(quoted.begin(), '"');
  quoted.push_back('"');
  return quoted;
}

}  // namespace

std::string WrongArgumentsReason(const std::vector<std::string>& args) {
  if (args.size() < 2) return "no arguments given";
  const std::string& type = args[1];
  // Counts the arguments without the tool's own name.
  const std::size_t given = args.size() - 1;
  if (EqualsIgnoringCase(type, "UPL")) {
    return "an upload takes TransferTyp Terminalname vonDatei nachDatei Flag, " +
           std::to_string(given) + " argument(s) given";
  }
  if (EqualsIgnoringCase(type, "DNL")) {
    return "a download takes TransferTyp Terminalname vonDatei nachDatei, " +
           std::to_string(given) + " argument(s) given";
  }
  // Reached for any type other than UPL or DNL, so that type is shown masked and quoted.
  return "transfer type " + Quoted(type) + " is neither UPL nor DNL";
}

std::string TransferFailure(const RunRequest& request, const std::string& reason) {
  const std::string terminal = MaskControlBytes(request.terminal_name);
  // Anything other than UPL, including an unknown type, is worded as a download.
  const std::string what = EqualsIgnoringCase(request.transfer_typ, "UPL")
                               ? "upload of " + Quoted(request.source_file) + " from terminal " +
                                     terminal + " to " + Quoted(request.target_file)
                               : "download of " + Quoted(request.source_file) + " to terminal " +
                                     terminal + " as " + Quoted(request.target_file);
  return what + " failed: " + MaskControlBytes(reason);
}

void ReportOnStderr(const std::string& what) {
  const std::string line = Application().Title() + ": " + what + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  // Flushed on every call, so the line follows in order any stdout output the run has already
  // flushed.
  std::fflush(stderr);
}

}  // namespace ps
