// File operations that do the real work, write down which step ran, and fail a chosen step, so
// that tests see the order of a replacement and what a failure at each step leaves behind.
#pragma once

#include <cerrno>
#include <string>
#include <vector>

#include "common/safe_file.h"

namespace ps::testing {

class RecordingFileOps : public FileOps {
 public:
  // The step to fail with EIO ("write", "fsync", "close", "rename", "fsync folder", ...), and the
  // free space to report (real when unset).
  std::string fail_step;
  long long free_space = -1;
  std::vector<std::string> steps;

  int OpenFolder(const char* path) override {
    if (Fails("open folder")) return -1;
    folder_ = real_.OpenFolder(path);
    return folder_;
  }
  int StatAt(int folder, const char* name, struct stat* info) override {
    return real_.StatAt(folder, name, info);
  }
  int CreateAt(int folder, const char* name, mode_t mode) override {
    return Fails("create") ? -1 : real_.CreateAt(folder, name, mode);
  }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    return Fails("write") ? -1 : real_.Write(fd, data, size);
  }
  ssize_t ReadAt(int fd, void* into, std::size_t size, off_t offset) override {
    return real_.ReadAt(fd, into, size, offset);
  }
  int Truncate(int fd, off_t length) override {
    return Fails("truncate") ? -1 : real_.Truncate(fd, length);
  }
  int FreeSpace(int folder, std::uint64_t* bytes) override {
    if (Fails("statvfs")) return -1;
    if (free_space < 0) return real_.FreeSpace(folder, bytes);
    *bytes = static_cast<std::uint64_t>(free_space);
    return 0;
  }
  int ChangeOwner(int fd, uid_t owner, gid_t group) override {
    return real_.ChangeOwner(fd, owner, group);
  }
  int ChangeMode(int fd, mode_t mode) override {
    return Fails("chmod") ? -1 : real_.ChangeMode(fd, mode);
  }
  int Sync(int fd) override {
    return Fails(fd == folder_ ? "fsync folder" : "fsync") ? -1 : real_.Sync(fd);
  }
  int Close(int fd) override {
    // The folder's own close is no step of the replacement.
    if (fd == folder_) return real_.Close(fd);
    const bool fails = Fails("close");
    real_.Close(fd);
    return fails ? -1 : 0;
  }
  int RenameAt(int folder, const char* from, const char* to) override {
    return Fails("rename") ? -1 : real_.RenameAt(folder, from, to);
  }
  int UnlinkAt(int folder, const char* name) override {
    steps.push_back("unlink");
    return real_.UnlinkAt(folder, name);
  }

 private:
  bool Fails(const char* step) {
    // Consecutive writes are one step.
    if (steps.empty() || steps.back() != step) steps.push_back(step);
    if (fail_step != step) return false;
    errno = EIO;
    return true;
  }

  FileOps& real_ = PosixFileOps();
  int folder_ = -1;
};

}  // namespace ps::testing
