// The digest text announced with a download: MD5 of the file's lower-cased name (without
// directory) followed by the file's bytes, as 32 upper-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <string>

namespace ps {

class FileDigest {
 public:
  // The digest text of the file at `path`; empty when the file cannot be opened or read, in which
  // case ErrorText names the path and the reason.
  std::string DigestFile(const std::string& path);

  // The same for the first `length` bytes of the file that `fd` holds open at its start, named
  // `path`; the descriptor stays open.
  std::string DigestOpenFile(int fd, const std::string& path, std::uint64_t length);

  // The reason of the last failure; a later success does not clear it.
  std::string ErrorText;
};

}  // namespace ps
