// The transfer journal: one row per run in VARAVIVO.O2008TRANSPROT of the database whose ODBC
// data source, dialect, user and password the settings file names.
#pragma once

#include <string>
#include <vector>

#include "journal/journal_limits.h"
#include "journal/sql_connection.h"

namespace ps {

// What a run leaves for its journal row.
struct JournalEntry {
  std::string transfer_typ;
  std::string terminal_name;
  std::string source_file;
  std::string target_file;
  std::string status_text;
  bool debug_output = false;
};

// Inserts the row. Every database failure is printed in the journal's own form on stdout and
// swallowed: the run's outcome never depends on the journal. A busy database is waited for and a
// value too long for its column is shortened (see JournalLimits and row_insert.h); stderr says
// which values were shortened, or, in one line with the database's first diagnostic, that the
// row was lost all the same.
void WriteJournal(const JournalEntry& entry, const std::string& settings_path);

// The same over a given connection, which has not been connected yet, within given limits.
void WriteJournal(const JournalEntry& entry, const std::string& settings_path,
                  SqlConnection& database, const JournalLimits& limits);

// The INSERT twice: as shown to people, with the values inline between quotes, and as executed,
// with a '?' for each quoted value so that no value can change the statement.
struct JournalStatement {
  std::string shown_text;
  std::string executed_text;
  std::vector<std::string> parameters;
  std::vector<std::string> columns;  // the column each parameter is written to
};

JournalStatement BuildJournalStatement(const JournalEntry& entry, const std::string& dialect);

// The database's expression for "now" in the named dialect; empty for an unknown dialect.
std::string TimestampExpression(const std::string& dialect);

// The path on this server that the transfer read or wrote: SourceFile for DNL, TargetFile for
// UPL (in any letter case), else empty.
std::string ServerPath(const JournalEntry& entry);

// The TRSUSR element: the fourth '/'-separated element of the path, counting the empty one before
// a leading '/' as the first; "unknown" for a path without '/'.
std::string TrsUsrFromPath(const std::string& path);

}  // namespace ps
