/*
 * Writes the data to a fresh temporary file beside the target, gives it the default file mode, and
 * flushes it to disk. It then renames the file over the target and syncs the folder so that the
 * rename is also on disk. Any failure up to and including the rename removes the temporary file.
 */
#include "session/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ps {

namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // A file directly under the root keeps "/" as its folder rather than an empty path.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string Reason(const char* step) { return std::string(step) + ": " + std::strerror(errno); }

// Files get the mode a plain create would give them: 0666 less the process's umask.
mode_t DefaultFileMode() {
  // The umask can only be read by setting it, so it is set to 0 and restored at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      // A write interrupted by a signal is retried; after a short write the loop continues with
      // the rest.
      if (errno == EINTR) continue;
      return Reason("write");
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::string SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Reason("open folder");
  const bool ok = ::fsync(fd) == 0;
  std::string error = ok ? std::string() : Reason("fsync folder");
  ::close(fd);
  return error;
}

}  // namespace

std::string ReplaceFileDurably(const std::string& path, std::string_view data) {
  const std::string folder = FolderOf(path);
  std::string temp = folder + "/.portalshuttle-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return Reason("create temporary file");

  std::string error = WriteAll(fd, data);
  if (error.empty() && ::fchmod(fd, DefaultFileMode()) != 0) error = Reason("chmod");
  if (error.empty() && ::fsync(fd) != 0) error = Reason("fsync");
  // Close runs even after an earlier failure, so the descriptor is always released; its error is
  // kept only when no earlier error was recorded.
  if (::close(fd) != 0 && error.empty()) error = Reason("close");
  if (error.empty() && ::rename(temp.c_str(), path.c_str()) != 0) error = Reason("rename");
  if (!error.empty()) {
    ::unlink(temp.c_str());
    return error;
  }
  return SyncFolder(folder);
}

}  // namespace ps
