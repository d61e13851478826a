// The journal's narrow view of a database: connect, prepare one statement, bind its text
// parameters, execute it, say what went wrong and of which kind, tell the sizes of a table's text
// columns, and close so that a busy database can be tried afresh. The ODBC connection is the real
// one.
#pragma once

#include <chrono>
#include <map>
#include <string>

#include "journal/sql_failure.h"

namespace ps {

class SqlConnection {
 public:
  virtual ~SqlConnection() = default;

  // Bounds every statement run from now on (including those Connect runs itself).
  virtual void SetQueryTimeout(std::chrono::seconds timeout) = 0;
  // Each operation returns false on failure and leaves the database's own account of it in
  // ErrorText() and its kind in LastFailure().
  virtual bool Connect(const std::string& alias, const std::string& user,
                       const std::string& password) = 0;
  virtual bool Prepare(const std::string& statement) = 0;
  // `position` counts the statement's '?' markers from 1; `text` holds Windows-1252 bytes.
  virtual bool BindText(int position, const std::string& text) = 0;
  virtual bool Execute() = 0;
  virtual const std::string& ErrorText() const = 0;
  // The first of the database's diagnostics as "[SQLSTATE] message", or ErrorText() when the
  // driver gave none.
  virtual std::string FirstDiagnostic() const = 0;
  virtual SqlFailure LastFailure() const = 0;
  // Sizes in characters of the fixed-size text columns of `schema`.`table`, by upper-case column
  // name; columns without a size limit, or a database that does not say, are left out.
  virtual std::map<std::string, std::size_t> TextColumnSizes(const std::string& schema,
                                                             const std::string& table) = 0;
  // Ends the connection; Connect may follow. ErrorText(), FirstDiagnostic() and LastFailure()
  // stay.
  virtual void Close() = 0;
};

}  // namespace ps
