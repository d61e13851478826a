// The single-threaded event loop: socket notifications, lookup results and timer expiries are
// queued as events and reach their handlers only inside PumpEvents.
#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "host/clock.h"

namespace ps {

// Base of every component that is passed as `Sender` to a handler.
class TObject {
 public:
  virtual ~TObject() = default;
};

class EventLoop;  // poll()-based dispatcher behind TApplication (host/event_loop.h)

class TApplication {
 public:
  // Every deadline of the run is read on `clock`, which must outlive the application.
  explicit TApplication(MonotonicClock& clock = SystemClock());
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Caption of error notices: the executable's file name, every character after the first
  // lower-cased.
  void SetTitleFromPath(std::string_view argv0);
  const std::string& Title() const { return title_; }

  // Delivers every pending event, oldest first, each handler run to its end; timer expiries only
  // when nothing else is pending. Returns when nothing is pending. Never waits.
  void PumpEvents();

  // Waits until an event is pending or `max_wait` has passed, whichever comes first.
  void WaitForEvents(std::chrono::milliseconds max_wait);

  // Sleeps until an event is pending, however long that takes: a socket becomes ready or the next
  // timer falls due. False at once when nothing is open, queued or armed that could end the wait.
  bool WaitForNextEvent();

  // Reports an error that escaped a handler: "<title>: <message>" on stderr, with a full stop
  // appended when the message's last byte sorts after '.'.
  void ReportError(const std::exception& error);

  EventLoop& Loop() { return *loop_; }
  MonotonicClock& Clock() { return clock_; }

 private:
  MonotonicClock& clock_;
  std::string title_;
  std::unique_ptr<EventLoop> loop_;
};

// The process's one event loop.
TApplication& Application();

// Pauses the thread; the session's pacing goes through here so that tests can see it is the only
// sleep.
void SleepFor(std::chrono::milliseconds duration);

}  // namespace ps
