/*
 * Draws a progress line that overwrites itself. Update draws at most once per 250 ms and gets the
 * text from Line, which formats MiB done, percent, rate and time left. The destructor erases the
 * line only if something was drawn, so a silent run leaves no trace.
 */
#include "session/progress.h"

#include <unistd.h>

namespace ps {

namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(250);

std::string MiB(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024.0));
  return text;
}

std::string MinutesSeconds(double seconds) {
  // Rounds to the nearest whole second, so 89.6 s shows as 1:30.
  const long total = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

}  // namespace

TransferProgress::TransferProgress(std::string label, std::uint64_t total)
    : TransferProgress(stderr, ::isatty(STDERR_FILENO) == 1, std::move(label), total) {}

TransferProgress::TransferProgress(std::FILE* out, bool enabled, std::string label,
                                   std::uint64_t total)
    : out_(out), enabled_(enabled), label_(std::move(label)), total_(total) {}

TransferProgress::~TransferProgress() {
  if (!drawn_) return;
  std::fputs("\r\033[K", out_);
  std::fflush(out_);
}

void TransferProgress::Update(std::uint64_t done) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  // The first call always draws; later calls within 250 ms of the last draw are skipped.
  if (drawn_ && now - last_draw_ < kRedrawEvery) return;
  last_draw_ = now;
  drawn_ = true;
  // Carriage return plus erase-to-end-of-line removes the rest of a longer earlier line before the
  // new text.
  std::fprintf(out_, "\r\033[K%s", Line(label_, done, total_, now - started_).c_str());
  std::fflush(out_);
}

std::string TransferProgress::Line(const std::string& label, std::uint64_t done,
                                   std::uint64_t total, Clock::duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
  std::string line = label + ": " + MiB(static_cast<double>(done));
  if (total > 0) {
    line += " / " + MiB(static_cast<double>(total)) + " (" +
            std::to_string(done >= total ? 100 : done * 100 / total) + "%)";
  }
  line += ", " + MiB(rate) + "/s";
  // Time left is shown only with a known remainder and a nonzero rate, so there is never a
  // division by zero.
  if (total > done && rate > 0) {
    line += ", noch " + MinutesSeconds(static_cast<double>(total - done) / rate);
  }
  return line;
}

}  // namespace ps
