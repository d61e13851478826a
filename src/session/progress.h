// A one-line progress display for long transfers: bytes, percent, rate and time left, redrawn in
// place on stderr and cleared at the end. Shown only when stderr is a terminal, so runs from
// schedulers and scripts print nothing extra.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace ps {

class TransferProgress {
 public:
  using Clock = std::chrono::steady_clock;

  // Draws on stderr when it is a terminal, else stays silent.
  TransferProgress(std::string label, std::uint64_t total);
  // Draws on `out` when `enabled`.
  TransferProgress(std::FILE* out, bool enabled, std::string label, std::uint64_t total);
  ~TransferProgress();  // clears the line
  TransferProgress(const TransferProgress&) = delete;
  TransferProgress& operator=(const TransferProgress&) = delete;

  void SetTotal(std::uint64_t total) { total_ = total; }
  // Redraws at most a few times a second.
  void Update(std::uint64_t done);

  // The text of the line for `done` bytes after `elapsed`.
  static std::string Line(const std::string& label, std::uint64_t done, std::uint64_t total,
                          Clock::duration elapsed);

 private:
  std::FILE* out_;
  bool enabled_;
  bool drawn_ = false;
  std::string label_;
  std::uint64_t total_;
  Clock::time_point started_ = Clock::now();
  Clock::time_point last_draw_{};
};

}  // namespace ps
