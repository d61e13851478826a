// A downloaded file while it arrives: written to a temporary file in the terminal's folder and
// put in place under its name only once its checks have passed, so a broken transfer never leaves
// a partial file behind.
#pragma once

#include <string>
#include <string_view>

namespace ps::terminal {

class IncomingFile {
 public:
  explicit IncomingFile(const std::string& dir);
  // Removes the temporary file unless it was committed.
  ~IncomingFile();
  IncomingFile(const IncomingFile&) = delete;
  IncomingFile& operator=(const IncomingFile&) = delete;

  bool ok() const { return fd_ >= 0 && error_.empty(); }
  // Why creating or writing failed; empty while all is well.
  const std::string& error() const { return error_; }

  void Write(std::string_view bytes);
  // Removes the temporary file now, before the sender hears the outcome.
  void Discard();
  // Renames the temporary file to `name` in the folder; false with error() set on failure.
  bool CommitAs(const std::string& name);

 private:
  std::string dir_;
  std::string temp_path_;
  int fd_ = -1;
  bool committed_ = false;
  std::string error_;
};

}  // namespace ps::terminal
