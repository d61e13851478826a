// Reads journal rows back through ODBC, independently of the journal's own connection code, so
// that tests can check what a database really stored.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ps::testing {

// The six columns in table order; an SQL NULL is an empty optional.
struct JournalRow {
  std::optional<std::u16string> TRSDAT, TRSUSR, TRSTYP, TRSFILE, TRSTRM, TRSSTA;
};

// Rows of `table` whose `column` equals `value`; throws std::runtime_error with the driver's
// diagnostics when the data source cannot be read.
std::vector<JournalRow> ReadJournalRows(const std::string& dsn, const std::string& user,
                                        const std::string& password, const std::string& table,
                                        const std::string& column, const std::u16string& value);

}  // namespace ps::testing
