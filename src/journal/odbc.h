// SqlConnection over unixODBC: the alias is a data source name, texts are bound as UTF-16, and a
// SQLite data source gets its own database file attached under the schema name VARAVIVO.
#pragma once

#include <sql.h>

#include <list>
#include <optional>
#include <string>
#include <vector>

#include "journal/sql_connection.h"

namespace ps {

class OdbcConnection : public SqlConnection {
 public:
  OdbcConnection() = default;
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;
  ~OdbcConnection() override;

  void SetQueryTimeout(std::chrono::seconds timeout) override;
  bool Connect(const std::string& alias, const std::string& user,
               const std::string& password) override;
  bool Prepare(const std::string& statement) override;
  bool BindText(int position, const std::string& text) override;
  bool Execute() override;
  const std::string& ErrorText() const override { return error_text_; }
  std::string FirstDiagnostic() const override { return first_diagnostic_; }
  SqlFailure LastFailure() const override { return last_failure_; }
  std::map<std::string, std::size_t> TextColumnSizes(const std::string& schema,
                                                     const std::string& table) override;
  void Close() override;

  // Reading what an executed SELECT returned: the next row, every column as text (an SQL NULL
  // as an empty optional). kFailed leaves the database's account in ErrorText().
  enum class Fetched { kRow, kEnd, kFailed };
  Fetched FetchTexts(std::size_t columns, std::vector<std::optional<std::u16string>>& row);

 private:
  struct BoundText {
    std::u16string wide;
    SQLLEN length_in_bytes = 0;
  };

  bool AttachSqliteFileAsSchema();
  void BoundSessionLockWaits();
  bool NewStatement(SQLHSTMT* statement);
  bool Fail(SQLSMALLINT handle_type, SQLHANDLE handle, const std::string& operation);
  bool ReadText(SQLUSMALLINT column, std::optional<std::u16string>& value);

  SQLHENV environment_ = SQL_NULL_HENV;
  SQLHDBC connection_ = SQL_NULL_HDBC;
  SQLHSTMT statement_ = SQL_NULL_HSTMT;
  bool connected_ = false;
  std::string alias_;
  std::string dbms_;
  std::chrono::seconds query_timeout_{0};
  // Bound buffers must stay in place until the statement has run; list nodes never move.
  std::list<BoundText> bound_texts_;
  std::string error_text_;
  std::string first_diagnostic_;
  SqlFailure last_failure_ = SqlFailure::kNone;
};

}  // namespace ps
