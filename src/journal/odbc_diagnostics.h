// Reading an ODBC handle's diagnostic records, and the text the journal prints of them.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "journal/sql_failure.h"

namespace ps {

// Every diagnostic record of the handle, in order; none for a null handle.
std::vector<SqlDiagnostic> OdbcDiagnostics(SQLSMALLINT handle_type, SQLHANDLE handle);

// "[SQLSTATE] message" for each record, one per line.
std::string DiagnosticText(const std::vector<SqlDiagnostic>& records);

}  // namespace ps
