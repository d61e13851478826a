/*
 * Reports a regular file's size through stat, with -1 for missing files and directories.
 */
#include "session/file_size.h"

#include <sys/stat.h>

namespace ps {

std::int64_t FileSizeByName(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

}  // namespace ps
