/*
 * Reads a handle's diagnostic records by asking SQLGetDiagRec for record 1, 2 and so on until a
 * call no longer succeeds. A truncated message is fetched once more with a larger buffer.
 * DiagnosticText joins the records into lines.
 */
#include "journal/odbc_diagnostics.h"

#include <algorithm>

namespace ps {

std::vector<SqlDiagnostic> OdbcDiagnostics(SQLSMALLINT handle_type, SQLHANDLE handle) {
  std::vector<SqlDiagnostic> records;
  if (handle == SQL_NULL_HANDLE) return records;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
    SQLINTEGER native_error = 0;
    SQLSMALLINT length = 0;
    std::vector<SQLCHAR> message(512);
    SQLRETURN result =
        SQLGetDiagRec(handle_type, handle, record, state, &native_error, message.data(),
                      static_cast<SQLSMALLINT>(message.size()), &length);
    // A truncated message reports its full length. For a 700-character message the 512-byte buffer
    // is grown to 701 and the record is read again.
    if (result == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
      message.resize(static_cast<std::size_t>(length) + 1);
      result = SQLGetDiagRec(handle_type, handle, record, state, &native_error, message.data(),
                             static_cast<SQLSMALLINT>(message.size()), &length);
    }
    if (!SQL_SUCCEEDED(result)) break;
    // The length is clamped to the buffer less its terminator, and a negative length counts as 0.
    const std::size_t shown = std::min<std::size_t>(
        static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)), message.size() - 1);
    records.push_back({reinterpret_cast<const char*>(state), static_cast<long>(native_error),
                       std::string(reinterpret_cast<const char*>(message.data()), shown)});
  }
  return records;
}

std::string DiagnosticText(const std::vector<SqlDiagnostic>& records) {
  std::string text;
  for (const SqlDiagnostic& record : records) {
    // Lines are separated, not terminated, so no records give an empty text.
    if (!text.empty()) text += '\n';
    text += "[" + record.state + "] " + record.message;
  }
  return text;
}

}  // namespace ps
