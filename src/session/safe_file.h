// Replaces a file so that readers only ever see the old or the complete new contents: the data go
// to a temporary file in the same folder, reach the disk, and are renamed over the target.
#pragma once

#include <string>
#include <string_view>

namespace ps {

// Writes `data` to `path`. Returns an empty text on success, else the reason of the failure; then
// an earlier file at `path` is untouched and no temporary file is left behind.
std::string ReplaceFileDurably(const std::string& path, std::string_view data);

}  // namespace ps
