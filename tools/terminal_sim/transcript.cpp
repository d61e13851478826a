#include "terminal_sim/transcript.h"

namespace ps::terminal {

Transcript::Transcript(const std::string& path) : path_(path) {
  if (!path_.empty()) file_ = std::fopen(path_.c_str(), "ab");
}

Transcript::~Transcript() {
  if (file_ != nullptr) std::fclose(file_);
}

// Flushed line by line: readers look at the file while the terminal is still running.
void Transcript::RecordLine(std::string_view line) {
  if (file_ == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);
}

void Transcript::RecordData(unsigned long long byte_count) {
  RecordLine("DATA " + std::to_string(byte_count) + " bytes");
}

}  // namespace ps::terminal
