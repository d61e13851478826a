// The journal's narrow view of a database: connect, prepare one statement, bind its text
// parameters, execute it, and say what went wrong. The ODBC connection is the real one.
#pragma once

#include <string>

namespace ps {

class SqlConnection {
 public:
  virtual ~SqlConnection() = default;

  // Each operation returns false on failure and leaves the database's own account of it in
  // ErrorText().
  virtual bool Connect(const std::string& alias, const std::string& user,
                       const std::string& password) = 0;
  virtual bool Prepare(const std::string& statement) = 0;
  // `position` counts the statement's '?' markers from 1; `text` holds Windows-1252 bytes.
  virtual bool BindText(int position, const std::string& text) = 0;
  virtual bool Execute() = 0;
  virtual const std::string& ErrorText() const = 0;
};

}  // namespace ps
