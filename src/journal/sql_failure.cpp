#include "journal/sql_failure.h"

#include <algorithm>
#include <array>
#include <vector>

namespace ps {
namespace {

// Lock and busy timeouts, deadlocks, serialization failures and statements cancelled by their
// query timeout, as the standard and PostgreSQL name them.
constexpr std::array<std::string_view, 6> kBusyStates = {"HYT00", "HYT01", "40001",
                                                         "40P01", "55P03", "57014"};

// Native error numbers mean something only for the DBMS that reports them.
struct NativeErrors {
  std::string_view dbms;  // contained in SQL_DBMS_NAME
  std::vector<long> busy;
  std::vector<long> too_long;
};

const NativeErrors kNativeErrors[] = {
    // SQLITE_BUSY, SQLITE_LOCKED.
    {"SQLite", {5, 6}, {}},
    // Lock wait timeout, deadlock, max_statement_time (MariaDB), max_execution_time (MySQL);
    // data too long.
    {"MySQL", {1205, 1213, 1969, 3024}, {1406}},
    {"MariaDB", {1205, 1213, 1969, 3024}, {1406}},
    // Resource busy, deadlock, lock wait timed out; value too large for column.
    {"Oracle", {54, 60, 30006}, {12899}},
    // Lock request timeout, deadlock victim; string or binary data would be truncated.
    {"Microsoft SQL Server", {1222, 1205}, {8152, 2628}},
};

bool Contains(const std::vector<long>& numbers, long number) {
  return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

SqlFailure Classify(std::string_view dbms, const SqlDiagnostic& record) {
  if (record.state == "22001") return SqlFailure::kValueTooLong;
  if (std::find(kBusyStates.begin(), kBusyStates.end(), record.state) != kBusyStates.end()) {
    return SqlFailure::kBusy;
  }
  for (const NativeErrors& known : kNativeErrors) {
    if (dbms.find(known.dbms) == std::string_view::npos) continue;
    if (Contains(known.too_long, record.native_error)) return SqlFailure::kValueTooLong;
    if (Contains(known.busy, record.native_error)) return SqlFailure::kBusy;
  }
  return SqlFailure::kOther;
}

}  // namespace

SqlFailure ClassifyFailure(std::string_view dbms, const std::vector<SqlDiagnostic>& records) {
  SqlFailure result = SqlFailure::kOther;
  for (const SqlDiagnostic& record : records) {
    const SqlFailure failure = Classify(dbms, record);
    if (failure == SqlFailure::kValueTooLong) return failure;
    if (failure == SqlFailure::kBusy) result = failure;
  }
  return result;
}

}  // namespace ps
