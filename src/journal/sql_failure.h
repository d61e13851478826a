// What kind of trouble a database reported: a busy or locked database that is worth waiting for,
// a value too long for its column that can be shortened, or anything else. Drivers report these
// in their own ways (SQLSTATEs, and native error numbers that only mean something per DBMS).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ps {

enum class SqlFailure { kNone, kOther, kBusy, kValueTooLong };

// One diagnostic record as a driver reports it.
struct SqlDiagnostic {
  std::string state;  // the five-character SQLSTATE
  long native_error = 0;
  std::string message;
};

// `dbms` is the connection's DBMS name (SQL_DBMS_NAME), empty before connecting. A value too
// long in any record decides over a busy database; no record, or none of either kind, is kOther.
SqlFailure ClassifyFailure(std::string_view dbms, const std::vector<SqlDiagnostic>& records);

}  // namespace ps
