// The record of what the tool sent, for tests to compare against: every received command line as
// its raw bytes without CR LF, one per line, and "DATA <n> bytes" for the raw data of a download.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace ps::terminal {

class Transcript {
 public:
  // An empty path records nothing. The file is appended to, so one transcript can span runs.
  explicit Transcript(const std::string& path);
  ~Transcript();
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;

  bool ok() const { return path_.empty() || file_ != nullptr; }

  void RecordLine(std::string_view line);
  void RecordData(unsigned long long byte_count);

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
};

}  // namespace ps::terminal
