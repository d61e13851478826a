// The sizes of a table's text columns as the ODBC catalog (SQLColumns) reports them. Drivers
// disagree about whether a schema is a catalog (MariaDB) and about the letter case of unquoted
// names (PostgreSQL folds to lower case), so the lookup tries those forms.
#pragma once

#include <sql.h>

#include <cstddef>
#include <map>
#include <string>

namespace ps {

// Upper-case column name -> size in characters, for CHAR and VARCHAR columns (narrow or wide);
// empty when the table cannot be found or the driver cannot say.
std::map<std::string, std::size_t> OdbcTextColumnSizes(SQLHDBC connection,
                                                       const std::string& schema,
                                                       const std::string& table);

}  // namespace ps
