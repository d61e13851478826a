#include "journal/odbc.h"

#include <odbcinst.h>
#include <sqlext.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "journal/wide_text.h"

namespace ps {
namespace {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "texts are bound as UTF-16");

// A database host that swallows packets must not hold the run forever.
constexpr SQLULEN kLoginTimeoutSeconds = 30;

bool Succeeded(SQLRETURN result) { return SQL_SUCCEEDED(result); }

SQLCHAR* SqlText(const std::string& text) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

// Every diagnostic record of the handle as "[SQLSTATE] message", one per line.
std::string DiagnosticText(SQLSMALLINT handle_type, SQLHANDLE handle) {
  std::string text;
  if (handle == SQL_NULL_HANDLE) return text;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
    SQLINTEGER native_error = 0;
    SQLSMALLINT length = 0;
    std::vector<SQLCHAR> message(512);
    SQLRETURN result =
        SQLGetDiagRec(handle_type, handle, record, state, &native_error, message.data(),
                      static_cast<SQLSMALLINT>(message.size()), &length);
    if (result == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
      message.resize(static_cast<std::size_t>(length) + 1);
      result = SQLGetDiagRec(handle_type, handle, record, state, &native_error, message.data(),
                             static_cast<SQLSMALLINT>(message.size()), &length);
    }
    if (!Succeeded(result)) break;
    if (!text.empty()) text += '\n';
    text += '[';
    text += reinterpret_cast<const char*>(state);
    text += "] ";
    text.append(reinterpret_cast<const char*>(message.data()),
                std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)),
                                      message.size() - 1));
  }
  return text;
}

std::string InfoText(SQLHDBC connection, SQLUSMALLINT info_type) {
  std::vector<char> buffer(1024);
  SQLSMALLINT length = 0;
  if (!Succeeded(SQLGetInfo(connection, info_type, buffer.data(),
                            static_cast<SQLSMALLINT>(buffer.size()), &length))) {
    return {};
  }
  return std::string(buffer.data());
}

// Looked up where unixODBC looks: ODBCINI or ~/.odbc.ini, then odbc.ini in ODBCSYSINI.
std::string DataSourceAttribute(const std::string& data_source, const char* attribute) {
  std::vector<char> buffer(4096);
  const int length = SQLGetPrivateProfileString(data_source.c_str(), attribute, "", buffer.data(),
                                                static_cast<int>(buffer.size()), "odbc.ini");
  return length > 0 ? std::string(buffer.data(), static_cast<std::size_t>(length)) : std::string();
}

// SQLite takes a file name in a string literal; quotes inside it are doubled.
std::string SqlLiteral(std::string_view text) {
  std::string literal = "'";
  for (const char c : text) {
    literal += c;
    if (c == '\'') literal += '\'';
  }
  return literal + "'";
}

}  // namespace

OdbcConnection::~OdbcConnection() {
  if (statement_ != SQL_NULL_HSTMT) {
    // The PostgreSQL driver loses what a failed statement left behind unless the statement is
    // closed before its handle is freed.
    SQLFreeStmt(statement_, SQL_CLOSE);
    SQLFreeHandle(SQL_HANDLE_STMT, statement_);
  }
  if (connected_) SQLDisconnect(connection_);
  if (connection_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, connection_);
  if (environment_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, environment_);
}

bool OdbcConnection::Fail(SQLSMALLINT handle_type, SQLHANDLE handle, const std::string& operation) {
  error_text_ = DiagnosticText(handle_type, handle);
  if (error_text_.empty()) {
    error_text_ = operation + " failed for data source \"" + alias_ + "\"";
  }
  return false;
}

bool OdbcConnection::Connect(const std::string& alias, const std::string& user,
                             const std::string& password) {
  alias_ = alias;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment_))) {
    environment_ = SQL_NULL_HENV;
    return Fail(SQL_HANDLE_ENV, SQL_NULL_HANDLE, "SQLAllocHandle(ENV)");
  }
  if (!Succeeded(SQLSetEnvAttr(environment_, SQL_ATTR_ODBC_VERSION,
                               reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
    return Fail(SQL_HANDLE_ENV, environment_, "SQLSetEnvAttr(ODBC_VERSION)");
  }
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, environment_, &connection_))) {
    connection_ = SQL_NULL_HDBC;
    return Fail(SQL_HANDLE_ENV, environment_, "SQLAllocHandle(DBC)");
  }
  // Not every driver honours a login timeout; connecting goes on without one.
  SQLSetConnectAttr(connection_, SQL_ATTR_LOGIN_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(kLoginTimeoutSeconds), 0);
  if (!Succeeded(SQLConnect(connection_, SqlText(alias), SQL_NTS, SqlText(user), SQL_NTS,
                            SqlText(password), SQL_NTS))) {
    return Fail(SQL_HANDLE_DBC, connection_, "SQLConnect");
  }
  connected_ = true;
  if (InfoText(connection_, SQL_DBMS_NAME).find("SQLite") != std::string::npos) {
    return AttachSqliteFileAsSchema();
  }
  return true;
}

// SQLite has no schemas: the data source's own file (its "Database" attribute in odbc.ini) is
// attached once more under the name the journal table is addressed by.
bool OdbcConnection::AttachSqliteFileAsSchema() {
  const std::string file = DataSourceAttribute(alias_, "Database");
  SQLHSTMT attach = SQL_NULL_HSTMT;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection_, &attach))) {
    return Fail(SQL_HANDLE_DBC, connection_, "SQLAllocHandle(STMT)");
  }
  const std::string sql = "ATTACH DATABASE " + SqlLiteral(file) + " AS VARAVIVO";
  const bool attached = Succeeded(SQLExecDirect(attach, SqlText(sql), SQL_NTS));
  if (!attached) Fail(SQL_HANDLE_STMT, attach, sql);
  SQLFreeHandle(SQL_HANDLE_STMT, attach);
  return attached;
}

bool OdbcConnection::Prepare(const std::string& statement) {
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection_, &statement_))) {
    statement_ = SQL_NULL_HSTMT;
    return Fail(SQL_HANDLE_DBC, connection_, "SQLAllocHandle(STMT)");
  }
  if (!Succeeded(SQLPrepare(statement_, SqlText(statement), SQL_NTS))) {
    return Fail(SQL_HANDLE_STMT, statement_, "SQLPrepare");
  }
  return true;
}

bool OdbcConnection::BindText(int position, const std::string& text) {
  BoundText& bound = bound_texts_.emplace_back();
  bound.wide = WideFromCp1252(text);
  bound.length_in_bytes = static_cast<SQLLEN>(bound.wide.size() * sizeof(char16_t));
  const SQLULEN column_size = std::max<SQLULEN>(bound.wide.size(), 1);
  if (!Succeeded(SQLBindParameter(statement_, static_cast<SQLUSMALLINT>(position), SQL_PARAM_INPUT,
                                  SQL_C_WCHAR, SQL_WVARCHAR, column_size, 0, bound.wide.data(),
                                  bound.length_in_bytes + sizeof(char16_t),
                                  &bound.length_in_bytes))) {
    return Fail(SQL_HANDLE_STMT, statement_, "SQLBindParameter");
  }
  return true;
}

bool OdbcConnection::Execute() {
  const SQLRETURN result = SQLExecute(statement_);
  if (!Succeeded(result) && result != SQL_NO_DATA) {
    return Fail(SQL_HANDLE_STMT, statement_, "SQLExecute");
  }
  return true;
}

}  // namespace ps
