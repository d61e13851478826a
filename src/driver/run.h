// One run of the tool: argument check, command script, echo probe, the exchange with the terminal,
// settings check, journal row and final status line. Returns the run's result code (0, 99 or -1).
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "journal/journal.h"

namespace ps {

// The services a run calls beyond the session; whole runs use the real ones, tests may fix them.
struct RunServices {
  // Called once the arguments are taken, before any server file, setting or database is touched:
  // the real one opens the echo socket and gives up every privilege.
  std::function<void()> open_probe;
  // Empty when the terminal answered the echo probe, else why not, in words that can follow
  // "failed: " in the run's report.
  std::function<std::string(const std::string& terminal_name, bool debug_output)> exec_ping;
  std::function<bool(const std::string& path)> settings_file_exists;
  std::function<void(const JournalEntry& entry, const std::string& settings_path)> write_journal;
  std::function<std::tm()> local_time;
  std::string settings_path;
  int terminal_port = 5010;
};

RunServices RealRunServices();

// `args` holds the tool's own name first, as main receives it.
int RunTransfer(const std::vector<std::string>& args, const RunServices& services);

}  // namespace ps
