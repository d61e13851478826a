// Reads journal rows back through ODBC, independently of the journal's own connection code, so
// that tests can check what a database really stored.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ps::testing {

// The six columns in table order; an SQL NULL is an empty optional.
struct JournalRow {
  std::optional<std::u16string> TRSDAT, TRSUSR, TRSTYP, TRSFILE, TRSTRM, TRSSTA;
};

// Rows of `table` whose `column` equals `value`; throws std::runtime_error with the driver's
// diagnostics when the data source cannot be read.
std::vector<JournalRow> ReadJournalRows(const std::string& dsn, const std::string& user,
                                        const std::string& password, const std::string& table,
                                        const std::string& column, const std::u16string& value);

// Another connection that holds a lock on the journal's database while it lives, as a second
// program would: the constructor returns once `lock_sql` has run (in a transaction of its own
// when `in_transaction`); Release() ends the lock (`release_sql`, or a rollback when that is
// empty), at most once; the destructor releases what is still held. Throws std::runtime_error
// with the driver's diagnostics when the lock cannot be taken.
class HeldLock {
 public:
  HeldLock(const std::string& dsn, const std::string& user, const std::string& password,
           bool in_transaction, const std::string& lock_sql, const std::string& release_sql);
  ~HeldLock();
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  void Release();

 private:
  void Close();

  void* env_ = nullptr;
  void* dbc_ = nullptr;
  bool connected_ = false;
  bool held_ = false;
  bool in_transaction_ = false;
  std::string release_sql_;
};

}  // namespace ps::testing
