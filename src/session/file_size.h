// Size of a server file as the download announces it.
#pragma once

#include <cstdint>
#include <string>

namespace ps {

// The size in bytes of the regular file at `path` (its true size, also from 2 GiB on), or -1 when
// there is no such file. A directory does not count.
std::int64_t FileSizeByName(const std::string& path);

}  // namespace ps
