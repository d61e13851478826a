// Reads the journal for the report through the same settings file and ODBC data source as the
// tool, within the tool's time bounds, and only reads: one SELECT, its values bound.
#pragma once

#include <string>
#include <vector>

namespace ps::report {

// One row as the report's statement returns it, texts as UTF-8 made fit to show.
struct JournalRun {
  std::string terminal;
  std::string transfer_typ;
  std::string time;
  std::string status;
  long run_number = 0;  // 1 for the terminal's latest run
  bool in_window = false;
};

// Empty on success with `runs` filled; otherwise what failed, naming the settings file or the
// data source, and the database's own words.
std::string ReadJournalRuns(const std::string& settings_path, int hours,
                            std::vector<JournalRun>& runs);

}  // namespace ps::report
