#include "journal/row_insert.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace ps {
namespace {

using Clock = std::chrono::steady_clock;

// The journal table's name as the statement addresses it.
constexpr const char* kSchema = "VARAVIVO";
constexpr const char* kTable = "O2008TRANSPROT";

// A statement may run for the query timeout, but not much past the end of the time for waiting:
// a try started just before the end still gets a full second.
std::chrono::seconds StatementTime(const JournalLimits& limits, Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - Clock::now());
  return std::clamp(left, std::chrono::seconds(1), std::max(limits.query_timeout,
                                                            std::chrono::seconds(1)));
}

// One try on a fresh connection. The statement is shown once, after it was first prepared.
bool TryOnce(const RowInsert& row, const std::vector<std::string>& values, bool* shown,
             SqlConnection& database) {
  if (!database.Connect(row.alias, row.user, row.password)) return false;
  if (!database.Prepare(row.statement)) return false;
  if (row.debug_output && !*shown) std::printf("ExecSQL:%s\n", row.shown_statement.c_str());
  *shown = true;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!database.BindText(static_cast<int>(i + 1), values[i])) return false;
  }
  return database.Execute();
}

}  // namespace

RowInsertResult InsertRow(const RowInsert& row, const JournalLimits& limits,
                          SqlConnection& database) {
  const Clock::time_point deadline = Clock::now() + limits.busy_wait;
  RowInsertResult result;
  std::vector<std::string> values = row.values;
  bool shown = false;
  bool fitted = false;
  std::chrono::milliseconds pause = limits.first_pause;
  for (;;) {
    database.SetQueryTimeout(StatementTime(limits, deadline));
    result.stored = TryOnce(row, values, &shown, database);
    if (result.stored) return result;
    const SqlFailure failure = database.LastFailure();
    if (failure == SqlFailure::kValueTooLong && !fitted) {
      // The sizes are asked for only now: only the database knows which limit it enforced.
      fitted = true;
      result.shortened =
          FitValuesToColumns(row.columns, database.TextColumnSizes(kSchema, kTable), values);
      database.Close();
      if (result.shortened.empty()) return result;
      continue;
    }
    const auto left = deadline - Clock::now();
    if (failure != SqlFailure::kBusy || left <= Clock::duration::zero()) return result;
    database.Close();
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, left));
    pause = std::min(pause * 2, limits.longest_pause);
  }
}

}  // namespace ps
