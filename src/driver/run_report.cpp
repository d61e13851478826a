#include "driver/run_report.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/text.h"
#include "host/application.h"

namespace ps {

namespace {

// Built in place: GCC 12 at -O3 takes '"' + a temporary string for overlapping copies
// (-Wrestrict, a false alarm that would stop a Release build).
std::string Quoted(const std::string& text) {
  std::string quoted = MaskControlBytes(text);
  quoted.insert(quoted.begin(), '"');
  quoted.push_back('"');
  return quoted;
}

}  // namespace

std::string WrongArgumentsReason(const std::vector<std::string>& args) {
  if (args.size() < 2) return "no arguments given";
  const std::string& type = args[1];
  const std::size_t given = args.size() - 1;
  if (EqualsIgnoringCase(type, "UPL")) {
    return "an upload takes TransferTyp Terminalname vonDatei nachDatei Flag, " +
           std::to_string(given) + " argument(s) given";
  }
  if (EqualsIgnoringCase(type, "DNL")) {
    return "a download takes TransferTyp Terminalname vonDatei nachDatei, " +
           std::to_string(given) + " argument(s) given";
  }
  return "transfer type " + Quoted(type) + " is neither UPL nor DNL";
}

std::string TransferFailure(const RunRequest& request, const std::string& reason) {
  const std::string terminal = MaskControlBytes(request.terminal_name);
  const std::string what = EqualsIgnoringCase(request.transfer_typ, "UPL")
                               ? "upload of " + Quoted(request.source_file) + " from terminal " +
                                     terminal + " to " + Quoted(request.target_file)
                               : "download of " + Quoted(request.source_file) + " to terminal " +
                                     terminal + " as " + Quoted(request.target_file);
  return what + " failed: " + MaskControlBytes(reason);
}

// The folder may be gone or unreadable; the path is still named, with the reason beside it.
std::string AbsoluteSettingsPath(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path given(path);
  if (given.is_absolute()) return MaskControlBytes(given.lexically_normal().string());
  std::error_code error;
  const fs::path folder = fs::current_path(error);
  if (error) return MaskControlBytes(path) + " (working folder unknown: " + error.message() + ")";
  // The working folder holds no symbolic links, and the settings path takes its ".." steps first,
  // so dropping a folder for each ".." climbs exactly where the file system would.
  return MaskControlBytes((folder / given).lexically_normal().string());
}

void ReportOnStderr(const std::string& what) {
  const std::string line = Application().Title() + ": " + what + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace ps
