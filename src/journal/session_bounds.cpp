#include "journal/session_bounds.h"

namespace ps {

std::string SessionBoundsStatement(std::string_view dbms, std::chrono::seconds timeout) {
  if (dbms.find("MariaDB") == std::string_view::npos &&
      dbms.find("MySQL") == std::string_view::npos) {
    return {};
  }
  // Table and metadata locks, and InnoDB row locks; both report a lock wait timeout (1205).
  const std::string seconds = std::to_string(timeout.count());
  return "SET SESSION lock_wait_timeout = " + seconds + ", innodb_lock_wait_timeout = " + seconds;
}

}  // namespace ps
