#include "journal/odbc.h"

#include <odbcinst.h>
#include <sqlext.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "journal/odbc_columns.h"
#include "journal/odbc_diagnostics.h"
#include "journal/session_bounds.h"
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

OdbcConnection::~OdbcConnection() { Close(); }

void OdbcConnection::Close() {
  if (statement_ != SQL_NULL_HSTMT) {
    // The PostgreSQL driver loses what a failed statement left behind unless the statement is
    // closed before its handle is freed.
    SQLFreeStmt(statement_, SQL_CLOSE);
    SQLFreeHandle(SQL_HANDLE_STMT, statement_);
    statement_ = SQL_NULL_HSTMT;
  }
  if (connected_) SQLDisconnect(connection_);
  connected_ = false;
  if (connection_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, connection_);
  connection_ = SQL_NULL_HDBC;
  if (environment_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, environment_);
  environment_ = SQL_NULL_HENV;
  bound_texts_.clear();
  dbms_.clear();
}

void OdbcConnection::SetQueryTimeout(std::chrono::seconds timeout) { query_timeout_ = timeout; }

// A statement handle bounded by the query timeout. A driver that cannot bound statements says so
// in a diagnostic; the statement still runs, so that at least the row is not lost to that.
bool OdbcConnection::NewStatement(SQLHSTMT* statement) {
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection_, statement))) {
    *statement = SQL_NULL_HSTMT;
    return Fail(SQL_HANDLE_DBC, connection_, "SQLAllocHandle(STMT)");
  }
  if (query_timeout_.count() > 0) {
    SQLSetStmtAttr(*statement, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(query_timeout_.count())), 0);
  }
  return true;
}

bool OdbcConnection::Fail(SQLSMALLINT handle_type, SQLHANDLE handle, const std::string& operation) {
  const std::vector<SqlDiagnostic> records = OdbcDiagnostics(handle_type, handle);
  error_text_ = DiagnosticText(records);
  last_failure_ = ClassifyFailure(dbms_, records);
  if (error_text_.empty()) {
    error_text_ = operation + " failed for data source \"" + alias_ + "\"";
  }
  first_diagnostic_ = records.empty() ? error_text_ : DiagnosticText({records.front()});
  return false;
}

bool OdbcConnection::Connect(const std::string& alias, const std::string& user,
                             const std::string& password) {
  alias_ = alias;
  last_failure_ = SqlFailure::kNone;
  error_text_.clear();
  first_diagnostic_.clear();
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
  dbms_ = InfoText(connection_, SQL_DBMS_NAME);
  BoundSessionLockWaits();
  if (dbms_.find("SQLite") != std::string::npos) {
    return AttachSqliteFileAsSchema();
  }
  return true;
}

// Best effort: a server that refuses the setting still takes the row, only without that bound.
void OdbcConnection::BoundSessionLockWaits() {
  const std::string sql = SessionBoundsStatement(dbms_, query_timeout_);
  if (sql.empty() || query_timeout_.count() <= 0) return;
  SQLHSTMT set = SQL_NULL_HSTMT;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection_, &set))) return;
  SQLExecDirect(set, SqlText(sql), SQL_NTS);
  SQLFreeHandle(SQL_HANDLE_STMT, set);
}

// SQLite has no schemas: the data source's own file (its "Database" attribute in odbc.ini) is
// attached once more under the name the journal table is addressed by.
bool OdbcConnection::AttachSqliteFileAsSchema() {
  const std::string file = DataSourceAttribute(alias_, "Database");
  SQLHSTMT attach = SQL_NULL_HSTMT;
  if (!NewStatement(&attach)) return false;
  const std::string sql = "ATTACH DATABASE " + SqlLiteral(file) + " AS VARAVIVO";
  const bool attached = Succeeded(SQLExecDirect(attach, SqlText(sql), SQL_NTS));
  if (!attached) Fail(SQL_HANDLE_STMT, attach, sql);
  SQLFreeHandle(SQL_HANDLE_STMT, attach);
  return attached;
}

bool OdbcConnection::Prepare(const std::string& statement) {
  if (!NewStatement(&statement_)) return false;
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

std::map<std::string, std::size_t> OdbcConnection::TextColumnSizes(const std::string& schema,
                                                                   const std::string& table) {
  if (!connected_) return {};
  return OdbcTextColumnSizes(connection_, schema, table);
}

}  // namespace ps
