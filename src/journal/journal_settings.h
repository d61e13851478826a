// The journal's database as the settings file names it: the ODBC data source, the SQL dialect,
// the user and the password. The tool's journal row and the report read it the same way.
#pragma once

#include <string>

namespace ps {

struct JournalDatabase {
  std::string alias;  // the ODBC data source name
  std::string dialect;
  std::string user;
  std::string password;
};

// Missing settings read as empty texts.
JournalDatabase ReadJournalDatabase(const std::string& settings_path);

}  // namespace ps
