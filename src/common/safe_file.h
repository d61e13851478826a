// Replaces a file so that readers only ever see the old or the complete new contents: the data go
// to a temporary file in the same folder as they arrive, reach the disk, and are renamed over the
// target. Only a regular file (or a symbolic link, which the rename replaces) is ever replaced;
// it keeps its permission bits and, where the process may, its owner and group.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ps {

// The file system calls of a replacement, so that tests can watch their order and fail any one.
// Each returns what its POSIX call returns and sets errno likewise.
class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual int OpenFolder(const char* path) = 0;
  virtual int StatAt(int folder, const char* name, struct stat* info) = 0;  // not following links
  virtual int CreateAt(int folder, const char* name, mode_t mode) = 0;      // new, read-write
  virtual ssize_t Write(int fd, const void* data, std::size_t size) = 0;
  virtual ssize_t ReadAt(int fd, void* into, std::size_t size, off_t offset) = 0;
  virtual int Truncate(int fd, off_t length) = 0;
  virtual int FreeSpace(int folder, std::uint64_t* bytes) = 0;
  virtual int ChangeOwner(int fd, uid_t owner, gid_t group) = 0;
  virtual int ChangeMode(int fd, mode_t mode) = 0;
  virtual int Sync(int fd) = 0;
  virtual int Close(int fd) = 0;
  virtual int RenameAt(int folder, const char* from, const char* to) = 0;
  virtual int UnlinkAt(int folder, const char* name) = 0;
};

// The real calls.
FileOps& PosixFileOps();

// One replacement of `path`. Every method returns an empty text on success, else the reason of the
// failure; after any failure, or when the object goes without Commit(), the temporary file is
// removed and an earlier file at `path` is untouched.
class ReplacementFile {
 public:
  explicit ReplacementFile(FileOps& ops = PosixFileOps()) : ops_(ops) {}
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Opens the target's folder, makes sure the target is absent, a regular file or a symbolic
  // link, and creates the temporary file (mode 0600 until Commit).
  std::string Open(const std::string& path);
  // Fails when the target's file system has fewer than `bytes` bytes left.
  std::string CheckSpace(std::uint64_t bytes);
  std::string Append(std::string_view data);
  // Reads back what was appended, from `offset`; returns the bytes placed (0 at the end).
  std::size_t ReadBack(std::uint64_t offset, char* into, std::size_t size);
  // Cuts the data to `length` bytes, gives them the target's mode and owner, flushes them and
  // renames them over the target, then flushes the folder.
  std::string Commit(std::uint64_t length);

 private:
  std::string Fail(const char* step);
  std::string CheckTarget();
  std::string CreateTemporary();
  void Abandon();

  FileOps& ops_;
  int folder_ = -1;
  int fd_ = -1;
  std::string name_;
  std::string temp_name_;
  std::uint64_t written_ = 0;
  bool replaces_regular_ = false;
  struct stat target_ {};
};

}  // namespace ps
