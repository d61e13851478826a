// Fitting journal values into the columns a database actually has: a value longer than its
// column's size is cut to that size, so that the row is stored rather than refused.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace ps {

// One value that had to be cut.
struct ShortenedValue {
  std::string column;
  std::size_t original_length = 0;
  std::size_t column_size = 0;
};

// Cuts each value (Windows-1252, one byte per character) to the size of its column, looked up by
// the upper-case column name; columns without a known size are left alone. `columns` and
// `values` run in parallel. Returns what was cut, in column order.
std::vector<ShortenedValue> FitValuesToColumns(const std::vector<std::string>& columns,
                                               const std::map<std::string, std::size_t>& sizes,
                                               std::vector<std::string>& values);

// The one line on stderr that tells which column's value was stored shortened.
std::string ShortenedNotice(const ShortenedValue& shortened);

}  // namespace ps
