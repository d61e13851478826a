/*
 * Cuts values to their columns' known sizes and describes each cut for the one-line notice.
 */
#include "journal/value_fit.h"

namespace ps {

std::vector<ShortenedValue> FitValuesToColumns(const std::vector<std::string>& columns,
                                               const std::map<std::string, std::size_t>& sizes,
                                               std::vector<std::string>& values) {
  std::vector<ShortenedValue> shortened;
  // Stops at the shorter of the two vectors.
  for (std::size_t i = 0; i < columns.size() && i < values.size(); ++i) {
    const auto size = sizes.find(columns[i]);
    // The lookup is exact, so column names must already be upper case. With a size of 20, a
    // 25-byte value is recorded as (column, 25, 20) and resized to 20 bytes. A 20-byte value is
    // left alone.
    if (size == sizes.end() || values[i].size() <= size->second) continue;
    shortened.push_back({columns[i], values[i].size(), size->second});
    values[i].resize(size->second);
  }
  return shortened;
}

std::string ShortenedNotice(const ShortenedValue& shortened) {
  return "portalshuttle: journal column " + shortened.column + " holds " +
         std::to_string(shortened.column_size) + " characters: its value of " +
         std::to_string(shortened.original_length) + " characters was stored shortened to " +
         std::to_string(shortened.column_size);
}

}  // namespace ps
