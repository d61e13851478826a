// Runs the journal's INSERT so that no row is lost to a database that recovers: a busy or locked
// database is tried again, on a fresh connection, until the limits' time is up; every statement
// is bounded by a query timeout; a value too long for its column is cut to the column's size.
#pragma once

#include <string>
#include <vector>

#include "journal/journal_limits.h"
#include "journal/sql_connection.h"
#include "journal/value_fit.h"

namespace ps {

struct RowInsert {
  std::string alias, user, password;
  std::string statement;                // with a '?' for each value
  std::vector<std::string> columns;     // the column of each value
  std::vector<std::string> values;      // Windows-1252 texts
  std::string shown_statement;          // printed after preparing when `debug_output`
  bool debug_output = false;
};

struct RowInsertResult {
  bool stored = false;
  std::vector<ShortenedValue> shortened;  // values that were cut to fit their columns
};

// On failure the database's account of the last try is left in `database`.
RowInsertResult InsertRow(const RowInsert& row, const JournalLimits& limits,
                          SqlConnection& database);

}  // namespace ps
