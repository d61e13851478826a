// Reading rows back over the journal's connection, for the programs that report on the journal.
#include <sqlext.h>

#include <algorithm>

#include "journal/odbc.h"

namespace ps {
namespace {

// A journal text is a path or a status line; anything longer is cut here rather than letting a
// broken driver feed the reader without end.
constexpr int kMostPieces = 256;
constexpr std::size_t kPieceUnits = 512;

}  // namespace

// Drivers hand long texts out in pieces; each piece but the last fills the buffer less its
// terminating zero.
bool OdbcConnection::ReadText(SQLUSMALLINT column, std::optional<std::u16string>& value) {
  value.emplace();
  for (int piece = 0; piece < kMostPieces; ++piece) {
    SQLWCHAR buffer[kPieceUnits + 1] = {};
    SQLLEN indicator = 0;
    const SQLRETURN result =
        SQLGetData(statement_, column, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
    if (result == SQL_NO_DATA) return true;
    if (!SQL_SUCCEEDED(result)) return Fail(SQL_HANDLE_STMT, statement_, "SQLGetData");
    if (indicator == SQL_NULL_DATA) {
      value.reset();
      return true;
    }
    const bool whole = indicator != SQL_NO_TOTAL &&
                       static_cast<std::size_t>(indicator) <= kPieceUnits * sizeof(SQLWCHAR);
    const std::size_t units =
        whole ? static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR) : kPieceUnits;
    value->append(reinterpret_cast<const char16_t*>(buffer), units);
    if (whole) return true;
  }
  return true;
}

OdbcConnection::Fetched OdbcConnection::FetchTexts(
    std::size_t columns, std::vector<std::optional<std::u16string>>& row) {
  const SQLRETURN result = SQLFetch(statement_);
  if (result == SQL_NO_DATA) return Fetched::kEnd;
  if (!SQL_SUCCEEDED(result)) {
    Fail(SQL_HANDLE_STMT, statement_, "SQLFetch");
    return Fetched::kFailed;
  }
  row.assign(columns, std::nullopt);
  for (std::size_t i = 0; i < columns; ++i) {
    if (!ReadText(static_cast<SQLUSMALLINT>(i + 1), row[i])) return Fetched::kFailed;
  }
  return Fetched::kRow;
}

}  // namespace ps
