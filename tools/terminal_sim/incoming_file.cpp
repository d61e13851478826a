/*
 * Creates a uniquely named temporary file in the target folder and appends received bytes to it.
 * It then either renames the file to its final name or unlinks it. The first failure is kept in
 * error_ and turns ok() false, so later writes do nothing and CommitAs refuses. Renaming within
 * the same folder means the file never appears under its final name half written.
 */
#include "terminal_sim/incoming_file.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ps::terminal {

IncomingFile::IncomingFile(const std::string& dir) : dir_(dir) {
  std::string pattern = dir_ + "/.portalshuttle-terminal-XXXXXX";
  // mkstemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
  // pattern.
  std::vector<char> writable(pattern.begin(), pattern.end());
  writable.push_back('\0');
  fd_ = mkstemp(writable.data());
  if (fd_ < 0) {
    error_ = "cannot create a temporary file in " + dir_ + ": " + std::strerror(errno);
    return;
  }
  temp_path_ = writable.data();
  // mkstemp makes the file private; a stored file should be as readable as one copied in.
  fchmod(fd_, 0644);
}

IncomingFile::~IncomingFile() { Discard(); }

void IncomingFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  // A committed file now lives under its final name and must not be unlinked. Clearing temp_path_
  // makes a later call, such as the destructor after Discard, do nothing.
  if (!committed_ && !temp_path_.empty()) unlink(temp_path_.c_str());
  temp_path_.clear();
}

void IncomingFile::Write(std::string_view bytes) {
  while (ok() && !bytes.empty()) {
    const ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      error_ = "cannot write " + temp_path_ + ": " + std::strerror(errno);
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool IncomingFile::CommitAs(const std::string& name) {
  if (!ok()) return false;
  const int closed = close(fd_);
  fd_ = -1;
  const std::string target = dir_ + "/" + name;
  // The rename is not tried when close fails, so errno then reports the close error.
  if (closed != 0 || std::rename(temp_path_.c_str(), target.c_str()) != 0) {
    error_ = "cannot store " + target + ": " + std::strerror(errno);
    Discard();
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace ps::terminal
