// The transfer journal: one row per run in VARAVIVO.O2008TRANSPROT of the database whose ODBC
// data source, dialect, user and password the settings file names.
#pragma once

#include <string>

namespace ps {

// What a run leaves for its journal row.
struct JournalEntry {
  std::string TransferTyp;
  std::string TerminalName;
  std::string SourceFile;
  std::string TargetFile;
  std::string StatusText;
  bool DebugOutput = false;
};

// Inserts the row. Every database failure is printed in the journal's own form on stdout and
// swallowed: the run's outcome never depends on the journal.
void WriteJournal(const JournalEntry& entry, const std::string& settings_path);

}  // namespace ps
