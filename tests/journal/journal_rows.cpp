/*
 * Implements the read-back and lock helpers over plain ODBC calls, each with its own environment
 * and connection. ReadJournalRows connects, binds the wanted value as a UTF-16 parameter, runs one
 * SELECT and collects each column's text in pieces. HeldLock connects a second time, runs the lock
 * statement, and keeps that connection open until Release or destruction. Driver failures become
 * std::runtime_error carrying every diagnostic record the driver returned.
 */
#include "journal_rows.h"

#include <sql.h>
#include <sqlext.h>

#include <stdexcept>

namespace ps::testing {
namespace {

class Handles {
 public:
  Handles() {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
  }
  // Frees children before parents: the statement, then the disconnect (only once connected_ was
  // set), then the connection, then the environment. A throw from ReadJournalRows after connecting
  // therefore still disconnects.
  ~Handles() {
    if (stmt_ != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    if (connected_) SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;

  SQLHDBC dbc_ = SQL_NULL_HDBC;
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  bool connected_ = false;
};

// Appends one " [SQLSTATE] message" per record, numbering from 1 until SQLGetDiagRec stops
// succeeding. An example result is "SQLConnect X [IM002] [unixODBC][Driver Manager]Data source
// name not found".
std::string Diagnostics(const std::string& what, SQLSMALLINT type, SQLHANDLE handle) {
  std::string text = what;
  SQLCHAR state[6] = {};
  SQLCHAR message[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  for (SQLSMALLINT i = 1; SQL_SUCCEEDED(
           SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &length));
       ++i) {
    text += std::string(" [") + reinterpret_cast<char*>(state) + "] " +
            reinterpret_cast<char*>(message);
  }
  return text;
}

[[noreturn]] void Throw(const std::string& what, SQLSMALLINT type, SQLHANDLE handle) {
  throw std::runtime_error(Diagnostics(what, type, handle));
}

// The ODBC signatures take non-const SQLCHAR*; the string must outlive the call.
SQLCHAR* Text(const std::string& text) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

// Reads a column in parts of at most 255 characters. SQL_SUCCESS_WITH_INFO means more remains, so
// a 300-character value arrives as 255 and then 45. The 64-part cap limits a value to 16320
// characters.
std::optional<std::u16string> Column(SQLHSTMT stmt, SQLUSMALLINT column) {
  std::u16string value;
  char16_t buffer[256];
  for (int part = 0; part < 64; ++part) {
    SQLLEN indicator = 0;
    const SQLRETURN result =
        SQLGetData(stmt, column, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
    if (result == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(result)) Throw("SQLGetData", SQL_HANDLE_STMT, stmt);
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    // One unit of the buffer is left for the terminator the driver writes. When the indicator
    // reports more than fits, or an unknown total, the buffer holds exactly this many characters.
    const std::size_t room = sizeof buffer / sizeof(char16_t) - 1;
    const std::size_t got =
        (indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) / sizeof(char16_t) > room)
            ? room
            : static_cast<std::size_t>(indicator) / sizeof(char16_t);
    value.append(buffer, got);
    if (result == SQL_SUCCESS) break;
  }
  return value;
}

}  // namespace

std::vector<JournalRow> ReadJournalRows(const std::string& dsn, const std::string& user,
                                        const std::string& password, const std::string& table,
                                        const std::string& column, const std::u16string& value) {
  Handles h;
  if (!SQL_SUCCEEDED(
          SQLConnect(h.dbc_, Text(dsn), SQL_NTS, Text(user), SQL_NTS, Text(password), SQL_NTS))) {
    Throw("SQLConnect " + dsn, SQL_HANDLE_DBC, h.dbc_);
  }
  h.connected_ = true;
  SQLAllocHandle(SQL_HANDLE_STMT, h.dbc_, &h.stmt_);
  const std::string sql = "SELECT TRSDAT, TRSUSR, TRSTYP, TRSFILE, TRSTRM, TRSSTA FROM " + table +
                          " WHERE " + column + " = ?";
  // The value goes to the driver with its byte length, for example 10 bytes for "upl-1", so the
  // data itself needs no terminator.
  std::u16string marker = value;
  SQLLEN marker_bytes = static_cast<SQLLEN>(marker.size() * sizeof(char16_t));
  if (!SQL_SUCCEEDED(SQLBindParameter(h.stmt_, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                      marker.size() + 1, 0, marker.data(), marker_bytes + 2,
                                      &marker_bytes)) ||
      !SQL_SUCCEEDED(SQLExecDirect(h.stmt_, Text(sql), SQL_NTS))) {
    Throw(sql, SQL_HANDLE_STMT, h.stmt_);
  }
  std::vector<JournalRow> rows;
  // Fetches at most 100 rows and stops at the first fetch that does not succeed, which includes
  // SQL_NO_DATA after the last row.
  for (int i = 0; i < 100 && SQL_SUCCEEDED(SQLFetch(h.stmt_)); ++i) {
    // A braced list evaluates its elements left to right, so columns 1 to 6 are read in ascending
    // order, as SQLGetData may require.
    rows.push_back({Column(h.stmt_, 1), Column(h.stmt_, 2), Column(h.stmt_, 3), Column(h.stmt_, 4),
                    Column(h.stmt_, 5), Column(h.stmt_, 6)});
  }
  return rows;
}

HeldLock::HeldLock(const std::string& dsn, const std::string& user, const std::string& password,
                   bool in_transaction, const std::string& lock_sql,
                   const std::string& release_sql)
    : in_transaction_(in_transaction), release_sql_(release_sql) {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  // The handles are stored before connecting, so that Close can free them when the constructor
  // throws. The destructor never runs for an object whose constructor threw.
  env_ = env;
  dbc_ = dbc;
  std::string failure;
  if (!SQL_SUCCEEDED(
          SQLConnect(dbc, Text(dsn), SQL_NTS, Text(user), SQL_NTS, Text(password), SQL_NTS))) {
    failure = Diagnostics("SQLConnect " + dsn, SQL_HANDLE_DBC, dbc);
  } else {
    connected_ = true;
    // With autocommit off, the lock statement opens a transaction that stays open until Release
    // rolls it back.
    if (in_transaction) {
      SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                        reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    }
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, Text(lock_sql), SQL_NTS))) {
      failure = Diagnostics(lock_sql, SQL_HANDLE_STMT, stmt);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    held_ = failure.empty();
  }
  if (!failure.empty()) {
    Close();
    throw std::runtime_error(failure);
  }
}

void HeldLock::Release() {
  // held_ is cleared first, so later calls, including the one from Close, do nothing. The failures
  // of the release statement and of the rollback are not checked.
  if (!held_) return;
  held_ = false;
  const SQLHDBC dbc = static_cast<SQLHDBC>(dbc_);
  if (!release_sql_.empty()) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLExecDirect(stmt, Text(release_sql_), SQL_NTS);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }
  if (in_transaction_) SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
}

HeldLock::~HeldLock() { Close(); }

// Nulling both handles at the end makes a repeated Close free nothing twice.
void HeldLock::Close() {
  Release();
  if (connected_) SQLDisconnect(static_cast<SQLHDBC>(dbc_));
  connected_ = false;
  if (dbc_ != nullptr) SQLFreeHandle(SQL_HANDLE_DBC, static_cast<SQLHDBC>(dbc_));
  if (env_ != nullptr) SQLFreeHandle(SQL_HANDLE_ENV, static_cast<SQLHENV>(env_));
  dbc_ = env_ = nullptr;
}

}  // namespace ps::testing
