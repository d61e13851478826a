/*
 * Checks that SessionBoundsStatement bounds both lock wait settings with the given seconds for two
 * DBMS names, and returns an empty statement for every other name tried, the empty name included.
 */
#include <gtest/gtest.h>

#include "journal/session_bounds.h"

namespace ps {
namespace {

TEST(SessionBoundsStatement, BoundsLockWaitsOnlyWhereTheQueryTimeoutDoesNot) {
  EXPECT_EQ(SessionBoundsStatement("MariaDB", std::chrono::seconds(60)),
            "SET SESSION lock_wait_timeout = 60, innodb_lock_wait_timeout = 60");
  EXPECT_EQ(SessionBoundsStatement("MySQL", std::chrono::seconds(3)),
            "SET SESSION lock_wait_timeout = 3, innodb_lock_wait_timeout = 3");
  for (const char* dbms : {"PostgreSQL", "SQLite", "Oracle", "Microsoft SQL Server", ""}) {
    EXPECT_EQ(SessionBoundsStatement(dbms, std::chrono::seconds(60)), "") << dbms;
  }
}

}  // namespace
}  // namespace ps
