#include "session/download_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace ps {

DownloadSource DownloadSource::Open(const std::string& path) {
  DownloadSource file;
  struct stat info {};
  // Only a regular file is opened at all: opening a FIFO waits for a writer, and a device may act
  // on being opened.
  if (::stat(path.c_str(), &info) != 0) {
    file.problem_ = std::strerror(errno);
    return file;
  }
  if (!S_ISREG(info.st_mode)) {
    file.problem_ = "keine regul\xE4re Datei";
    return file;
  }
  file.exists_ = true;
  file.size_ = static_cast<std::uint64_t>(info.st_size);
  // Non-blocking, and judged again on what was opened, in case the name changed hands meanwhile.
  do {
    file.fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (file.fd_ < 0 && errno == EINTR);
  if (file.fd_ < 0) {
    file.problem_ = std::strerror(errno);
    return file;
  }
  if (::fstat(file.fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    file = DownloadSource();
    file.problem_ = "keine regul\xE4re Datei";
    return file;
  }
  file.size_ = static_cast<std::uint64_t>(info.st_size);
  return file;
}

DownloadSource::~DownloadSource() {
  if (fd_ >= 0) ::close(fd_);
}

DownloadSource::DownloadSource(DownloadSource&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      exists_(other.exists_),
      size_(other.size_),
      problem_(std::move(other.problem_)) {}

DownloadSource& DownloadSource::operator=(DownloadSource&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    exists_ = other.exists_;
    size_ = other.size_;
    problem_ = std::move(other.problem_);
  }
  return *this;
}

ssize_t DownloadSource::ReadAt(std::uint64_t offset, char* into, std::size_t size) const {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t n =
        ::pread(fd_, into + filled, size - filled, static_cast<off_t>(offset + filled));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(filled);
}

}  // namespace ps
