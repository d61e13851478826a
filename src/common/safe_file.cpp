/*
 * Replaces a file by writing a randomly named temporary file beside it and renaming that over the
 * target in Commit. Every system call goes through a FileOps, and PosixFileOps returns one shared
 * POSIX instance. Open must run first, then CheckSpace, Append or ReadBack on the temporary, then
 * Commit. A failing step returns a reason text and abandons everything, closing both descriptors
 * and unlinking the temporary. An empty text means success.
 */
#include "common/safe_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace ps {

namespace {

class Posix : public FileOps {
 public:
  int OpenFolder(const char* path) override {
    return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  int StatAt(int folder, const char* name, struct stat* info) override {
    // Not following links lets CheckTarget see a symlink itself as S_ISLNK rather than the file it
    // points at.
    return ::fstatat(folder, name, info, AT_SYMLINK_NOFOLLOW);
  }
  int CreateAt(int folder, const char* name, mode_t mode) override {
    // O_EXCL with O_NOFOLLOW fails with EEXIST for any existing name, even a dangling link, so the
    // temporary is always new.
    return ::openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    return ::write(fd, data, size);
  }
  ssize_t ReadAt(int fd, void* into, std::size_t size, off_t offset) override {
    return ::pread(fd, into, size, offset);
  }
  int Truncate(int fd, off_t length) override { return ::ftruncate(fd, length); }
  int FreeSpace(int folder, std::uint64_t* bytes) override {
    struct statvfs info {};
    if (::fstatvfs(folder, &info) != 0) return -1;
    *bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    return 0;
  }
  int ChangeOwner(int fd, uid_t owner, gid_t group) override { return ::fchown(fd, owner, group); }
  int ChangeMode(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
  int Sync(int fd) override { return ::fsync(fd); }
  int Close(int fd) override { return ::close(fd); }
  int RenameAt(int folder, const char* from, const char* to) override {
    return ::renameat(folder, from, folder, to);
  }
  int UnlinkAt(int folder, const char* name) override { return ::unlinkat(folder, name, 0); }
};

struct PathParts {
  std::string folder;
  std::string name;
};

PathParts SplitPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string("."), path};
  // Examples: "d/f" gives "d" and "f", "/f" keeps "/" as the folder, and "f" alone uses the
  // current folder ".".
  return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

// New files get the mode a plain create would give them: 0666 less the process's umask.
mode_t DefaultFileMode() {
  // The umask can be read only by setting it, so it is set to 0 and put back at once; umask 022
  // gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "Ordner";
  if (S_ISFIFO(mode)) return "FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "Ger\xE4tedatei";
  if (S_ISSOCK(mode)) return "Socket";
  return "unbekannte Art";
}

}  // namespace

FileOps& PosixFileOps() {
  static Posix posix;
  return posix;
}

ReplacementFile::~ReplacementFile() { Abandon(); }

// The reason is built before Abandon because its close and unlink calls can overwrite errno.
std::string ReplacementFile::Fail(const char* step) {
  const std::string reason = std::string(step) + ": " + std::strerror(errno);
  Abandon();
  return reason;
}

// Each handle is reset after release, so repeated calls, as from the destructor after a Fail, do
// nothing more.
void ReplacementFile::Abandon() {
  if (fd_ >= 0) ops_.Close(fd_);
  fd_ = -1;
  if (!temp_name_.empty()) ops_.UnlinkAt(folder_, temp_name_.c_str());
  temp_name_.clear();
  if (folder_ >= 0) ops_.Close(folder_);
  folder_ = -1;
}

// A FIFO, device, folder or socket under the target's name is never replaced: renaming over it
// would destroy a node that other programs rely on.
std::string ReplacementFile::CheckTarget() {
  struct stat info {};
  if (ops_.StatAt(folder_, name_.c_str(), &info) != 0) {
    if (errno == ENOENT) {
      replaces_regular_ = false;
      return {};
    }
    return Fail("stat");
  }
  // A symlink is accepted: rename replaces the link itself, and replaces_regular_ stays false, so
  // the new file gets the default mode.
  if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
    Abandon();
    return std::string("keine regul\xE4re Datei (") + KindOf(info.st_mode) + ")";
  }
  replaces_regular_ = S_ISREG(info.st_mode);
  target_ = info;
  return {};
}

std::string ReplacementFile::CreateTemporary() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      return Fail("create temporary file");
    }
    std::string name = ".portalshuttle-";
    for (unsigned char byte : random) name += "abcdefghijklmnopqrstuvwxyz0123456789"[byte % 36];
    fd_ = ops_.CreateAt(folder_, name.c_str(), 0600);
    if (fd_ >= 0) {
      temp_name_ = std::move(name);
      return {};
    }
    // Only a name clash retries, up to 100 names; any other error stops at once.
    if (errno != EEXIST) break;
  }
  return Fail("create temporary file");
}

std::string ReplacementFile::Open(const std::string& path) {
  PathParts parts = SplitPath(path);
  name_ = std::move(parts.name);
  folder_ = ops_.OpenFolder(parts.folder.c_str());
  if (folder_ < 0) return Fail("open folder");
  std::string error = CheckTarget();
  if (error.empty()) error = CreateTemporary();
  return error;
}

std::string ReplacementFile::CheckSpace(std::uint64_t bytes) {
  std::uint64_t free = 0;
  if (ops_.FreeSpace(folder_, &free) != 0) return Fail("statvfs");
  if (bytes <= free) return {};
  Abandon();
  return "nicht genug Platz (" + std::to_string(bytes) + " Bytes angek\xFCndigt, " +
         std::to_string(free) + " frei)";
}

std::string ReplacementFile::Append(std::string_view data) {
  while (!data.empty()) {
    // Write may take fewer bytes than asked, so the rest is sent again; EINTR retries without
    // losing data.
    const ssize_t n = ops_.Write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail("write");
    }
    data.remove_prefix(static_cast<std::size_t>(n));
    written_ += static_cast<std::uint64_t>(n);
  }
  return {};
}

// pread leaves the file position alone, so a later Append still writes at the end; an error gives
// 0.
std::size_t ReplacementFile::ReadBack(std::uint64_t offset, char* into, std::size_t size) {
  ssize_t n;
  do {
    n = ops_.ReadAt(fd_, into, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::string ReplacementFile::Commit(std::uint64_t length) {
  // Example: 1000 bytes written with length 800 cuts the last 200; equal lengths skip the call.
  if (length != written_ && ops_.Truncate(fd_, static_cast<off_t>(length)) != 0) {
    return Fail("truncate");
  }
  mode_t mode = DefaultFileMode();
  if (replaces_regular_) {
    // An owner we may not give away still lets the group go on; either way the permission bits
    // are the old file's, never wider.
    if (ops_.ChangeOwner(fd_, target_.st_uid, target_.st_gid) != 0) {
      // An owner of -1 leaves the owner unchanged and sets only the group; this call's result is
      // ignored.
      ops_.ChangeOwner(fd_, static_cast<uid_t>(-1), target_.st_gid);
    }
    mode = target_.st_mode & 0777;
  }
  if (ops_.ChangeMode(fd_, mode) != 0) return Fail("chmod");
  // The data is flushed before the rename makes it visible under the target's name.
  if (ops_.Sync(fd_) != 0) return Fail("fsync");
  const int fd = fd_;
  // fd_ is cleared first, so a failing close, through Fail and Abandon, is not followed by a
  // second close.
  fd_ = -1;
  if (ops_.Close(fd) != 0) return Fail("close");
  // The target may have changed since Open(); look again right before the rename.
  const std::string changed = CheckTarget();
  if (!changed.empty()) return changed;
  if (ops_.RenameAt(folder_, temp_name_.c_str(), name_.c_str()) != 0) return Fail("rename");
  // Clearing the name keeps Abandon from unlinking the file now under the target's name, even if
  // the folder sync fails.
  temp_name_.clear();
  const std::string error = ops_.Sync(folder_) == 0 ? std::string() : Fail("fsync folder");
  Abandon();
  return error;
}

}  // namespace ps
