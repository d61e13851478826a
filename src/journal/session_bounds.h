// Statements that bound a connection's lock waits where a driver does not honour the ODBC query
// timeout. The MariaDB connector ignores SQL_ATTR_QUERY_TIMEOUT, so an INSERT into a table that
// another session holds with LOCK TABLES would wait for a day (lock_wait_timeout) unless the
// session itself is told how long to wait.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace ps {

// The statement to run right after connecting to the DBMS named (SQL_DBMS_NAME), or empty when
// the query timeout already bounds everything.
std::string SessionBoundsStatement(std::string_view dbms, std::chrono::seconds timeout);

}  // namespace ps
