#include "checksum/file_digest.h"

#include <fcntl.h>
// MD5's own functions, not the EVP interface: EVP sets up OpenSSL's provider tables on first use,
// which costs more CPU than digesting a small file, at every run. They are deprecated only in
// favour of EVP and stay part of OpenSSL 3.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "common/text.h"

namespace ps {
namespace {

constexpr std::size_t kBufferSize = 10240;
// The kernel refuses a path of PATH_MAX bytes or more, so the name of any file that opened fits
// into the buffer in front of at least one byte of file data.
static_assert(PATH_MAX < kBufferSize);

using Buffer = std::array<unsigned char, kBufferSize>;

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path) : owned_(true) {
    do {
      fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
  }
  // A file the caller opened and keeps; at most `length` bytes of it are read.
  ReadOnlyFile(int fd, std::uint64_t length) : fd_(fd), left_(length), owned_(false) {}
  ~ReadOnlyFile() {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // A directory opens read-only on Linux but holds no bytes to digest.
  bool IsReadableFile() const {
    struct stat status;
    return fd_ >= 0 && ::fstat(fd_, &status) == 0 && !S_ISDIR(status.st_mode);
  }

  // Bytes placed at `into` (0 at end of file or of the length), or -1 with errno set.
  ssize_t Read(unsigned char* into, std::size_t size) {
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, left_));
    if (size == 0) return 0;
    ssize_t count;
    do {
      count = ::read(fd_, into, size);
    } while (count < 0 && errno == EINTR);
    if (count > 0) left_ -= static_cast<std::uint64_t>(count);
    return count;
  }

 private:
  int fd_ = -1;
  std::uint64_t left_ = std::numeric_limits<std::uint64_t>::max();
  bool owned_;
};

// What follows the last '/': the digest binds the file's name, not where it lies.
std::string_view NamePart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string NoAccessText(const std::string& path) { return "No access at file: \"" + path + "\"!"; }

std::string ReadErrorText(const std::string& path, int error) {
  return "Read error at file: \"" + path + "\": " + std::strerror(error);
}

std::string UpperHex(const unsigned char* bytes, unsigned count) {
  std::string text;
  for (unsigned i = 0; i < count; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(bytes[i]));
    text += pair;
  }
  return text;
}

// Feeds the name and then every byte of `file` to `md5`; the name rides in front of the first
// read so that both reach MD5 as one run. False with errno set when a read fails.
bool AddNameAndContents(ReadOnlyFile& file, std::string_view name, MD5_CTX* md5) {
  Buffer buffer;
  std::memcpy(buffer.data(), name.data(), name.size());
  ssize_t count = file.Read(buffer.data() + name.size(), buffer.size() - name.size());
  if (count < 0) return false;
  MD5_Update(md5, buffer.data(), name.size() + static_cast<std::size_t>(count));
  while ((count = file.Read(buffer.data(), buffer.size())) > 0) {
    MD5_Update(md5, buffer.data(), static_cast<std::size_t>(count));
  }
  return count == 0;
}

// The digest text of `file`; empty with `error_text` set on a failure.
std::string Digest(ReadOnlyFile& file, const std::string& path, std::string& error_text) {
  if (!file.IsReadableFile()) {
    error_text = NoAccessText(path);
    return {};
  }
  MD5_CTX md5;
  if (MD5_Init(&md5) != 1) {
    error_text = "MD5 is not available to digest file: \"" + path + "\"!";
    return {};
  }
  if (!AddNameAndContents(file, LowerCp1252(NamePart(path)), &md5)) {
    error_text = ReadErrorText(path, errno);
    return {};
  }
  unsigned char digest[MD5_DIGEST_LENGTH];
  MD5_Final(digest, &md5);
  return UpperHex(digest, sizeof digest);
}

}  // namespace

std::string FileDigest::DigestFile(const std::string& path) {
  ReadOnlyFile file(path);
  return Digest(file, path, ErrorText);
}

std::string FileDigest::DigestOpenFile(int fd, const std::string& path, std::uint64_t length) {
  ReadOnlyFile file(fd, length);
  return Digest(file, path, ErrorText);
}

}  // namespace ps
