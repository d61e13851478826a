/*
 * Wraps the process's event loop. The application owns the EventLoop built on the given clock and
 * forwards pumping and waiting to it. ReportError turns an exception that escaped a handler into
 * one stderr line captioned with the title. Application() returns a single instance built on first
 * use, and SleepFor pauses the thread, resuming after signal interruptions.
 */
#include "host/application.h"

#include <time.h>

#include <cerrno>
#include <cstdio>

#include "common/text.h"
#include "host/event_loop.h"

namespace ps {

namespace {

// Example: "/usr/bin/Tool.EXE" gives "Tool". A name whose only dot is its first character keeps
// it, so ".rc" stays ".rc".
std::string_view FileNameWithoutExtension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  const std::size_t dot = path.rfind('.');
  if (dot != std::string_view::npos && dot > 0) path = path.substr(0, dot);
  return path;
}

}  // namespace

// The title is known before main() names the executable, so that an early report has a caption.
TApplication::TApplication(MonotonicClock& clock)
    : clock_(clock), title_("portalshuttle"), loop_(std::make_unique<EventLoop>(clock)) {}

TApplication::~TApplication() = default;

void TApplication::SetTitleFromPath(std::string_view argv0) {
  const std::string_view name = FileNameWithoutExtension(argv0);
  // An empty argv0, or one ending in '/', leaves the default title.
  if (name.empty()) return;
  std::string title = LowerCp1252(name);
  // Example: "MyTool" becomes "Mytool".
  title.front() = name.front();  // the first character keeps its case
  title_ = std::move(title);
}

void TApplication::PumpEvents() {
  loop_->Pump([this](const std::exception& error) { ReportError(error); });
}

void TApplication::WaitForEvents(std::chrono::milliseconds max_wait) { loop_->Wait(max_wait); }

bool TApplication::WaitForNextEvent() { return loop_->WaitForNext(); }

void TApplication::ReportError(const std::exception& error) {
  std::string message = error.what();
  // Comparing as unsigned means a message ending in a letter, a digit, or a byte above 127 gets a
  // full stop, while one ending in '.', ')', '!' or a blank does not.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  const std::string line = title_ + ": " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

TApplication& Application() {
  static TApplication application;
  return application;
}

void SleepFor(std::chrono::milliseconds duration) {
  if (duration.count() <= 0) return;
  // Example: 1500 ms gives 1 s and 500000000 ns.
  timespec left{static_cast<time_t>(duration.count() / 1000),
                static_cast<long>(duration.count() % 1000) * 1000000L};
  // nanosleep writes the time still left into `left`, so after a signal only the remainder is
  // slept; any other failure ends the sleep.
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace ps
