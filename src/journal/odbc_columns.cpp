/*
 * Asks the ODBC catalog for a table's columns and keeps the size of each fixed-size text column,
 * keyed by upper-case column name. OdbcTextColumnSizes tries four spellings of schema and table in
 * turn, each through Lookup. Lookup opens its own statement handle, runs SQLColumns, reads each
 * row's column name (result column 4), data type (5) and size (7), and frees the handle. The first
 * spelling that yields any size wins.
 */
#include "journal/odbc_columns.h"

#include <sqlext.h>

#include <cctype>

namespace ps {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Long types (TEXT, CLOB) report a nominal size that is no limit of what they hold.
bool FixedSizeText(SQLSMALLINT data_type) {
  return data_type == SQL_CHAR || data_type == SQL_VARCHAR || data_type == SQL_WCHAR ||
         data_type == SQL_WVARCHAR;
}

// An empty part becomes a null pointer, so it is not handed to SQLColumns as a zero-length name.
SQLCHAR* Name(std::string& text) {
  return text.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(text.data());
}

std::map<std::string, std::size_t> Lookup(SQLHDBC connection, std::string catalog,
                                          std::string schema, std::string table) {
  std::map<std::string, std::size_t> sizes;
  SQLHSTMT statement = SQL_NULL_HSTMT;
  // A failed allocation gives an empty map, the same answer as a table that is not found.
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement))) return sizes;
  if (SQL_SUCCEEDED(SQLColumns(statement, Name(catalog), SQL_NTS, Name(schema), SQL_NTS,
                               Name(table), SQL_NTS, nullptr, 0))) {
    // Bounded: a journal table has a handful of columns.
    for (int row = 0; row < 1000 && SQL_SUCCEEDED(SQLFetch(statement)); ++row) {
      SQLCHAR column[256] = {};
      SQLSMALLINT data_type = 0;
      SQLINTEGER size = 0;
      SQLLEN column_length = 0, type_indicator = 0, size_indicator = 0;
      if (!SQL_SUCCEEDED(SQLGetData(statement, 4, SQL_C_CHAR, column, sizeof column,
                                    &column_length)) ||
          !SQL_SUCCEEDED(SQLGetData(statement, 5, SQL_C_SSHORT, &data_type, 0, &type_indicator)) ||
          !SQL_SUCCEEDED(SQLGetData(statement, 7, SQL_C_SLONG, &size, 0, &size_indicator))) {
        // A row whose fields cannot be read is skipped, but it still counts toward the 1000-row
        // bound.
        continue;
      }
      // A NULL or non-positive size, or a long text type, gives no entry.
      if (size_indicator == SQL_NULL_DATA || size <= 0 || !FixedSizeText(data_type)) continue;
      // Upper-casing makes the key independent of how the driver spells the name; a repeated name
      // keeps the size of its last row.
      sizes[Upper(reinterpret_cast<const char*>(column))] = static_cast<std::size_t>(size);
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, statement);
  return sizes;
}

}  // namespace

std::map<std::string, std::size_t> OdbcTextColumnSizes(SQLHDBC connection,
                                                       const std::string& schema,
                                                       const std::string& table) {
  struct Form {
    std::string catalog, schema, table;
  };
  // For schema VARAVIVO and table O2008TRANSPROT the tries are: schema VARAVIVO, then schema
  // varavivo with table o2008transprot, then VARAVIVO as catalog, then varavivo as catalog.
  const Form forms[] = {
      {"", schema, table},
      {"", Lower(schema), Lower(table)},
      {schema, "", table},
      {Lower(schema), "", Lower(table)},
  };
  for (const Form& form : forms) {
    std::map<std::string, std::size_t> sizes =
        Lookup(connection, form.catalog, form.schema, form.table);
    // An empty result moves on to the next form, so a table without fixed-size text columns runs
    // all four lookups.
    if (!sizes.empty()) return sizes;
  }
  return {};
}

}  // namespace ps
