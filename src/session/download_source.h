// The server file of a download, opened once when the script is written and kept for the send, so
// that the size and digest announced and the bytes sent are of the same file. Only a regular file
// counts: a FIFO, device, socket or folder is treated as missing and never opened in a way that
// could block.
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <string>

namespace ps {

class DownloadSource {
 public:
  // Looks at `path` and opens it when it is a regular file.
  static DownloadSource Open(const std::string& path);

  DownloadSource() = default;
  ~DownloadSource();
  DownloadSource(DownloadSource&& other) noexcept;
  DownloadSource& operator=(DownloadSource&& other) noexcept;
  DownloadSource(const DownloadSource&) = delete;
  DownloadSource& operator=(const DownloadSource&) = delete;

  // A regular file is there (readable or not); false for a missing file or any other kind.
  bool Exists() const { return exists_; }
  // The size when it was opened: what the download announces and sends, no more and no less.
  std::uint64_t Size() const { return size_; }
  // The open file, or -1 when it could not be opened (see Problem()).
  int Descriptor() const { return fd_; }
  // Why the file cannot be sent, when Descriptor() is -1.
  const std::string& Problem() const { return problem_; }

  // Reads up to `size` bytes from `offset`, fewer only at the file's end; -1 on a read error.
  ssize_t ReadAt(std::uint64_t offset, char* into, std::size_t size) const;

 private:
  int fd_ = -1;
  bool exists_ = false;
  std::uint64_t size_ = 0;
  std::string problem_;
};

}  // namespace ps
