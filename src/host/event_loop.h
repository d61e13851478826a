// EventLoop: the poll()-based dispatcher behind TApplication. It keeps the watched sockets, the
// queue of posted events and the armed timers, and delivers them one at a time on the one thread.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>

#include "host/clock.h"

namespace ps {

class EventLoop {
 public:
  using TimePoint = MonotonicClock::time_point;
  using Action = std::function<void()>;
  using ReadyHandler = std::function<void(short revents)>;
  using ErrorSink = std::function<void(const std::exception&)>;

  // Every timer deadline is read on `clock`, which must outlive the loop.
  explicit EventLoop(const MonotonicClock& clock) : clock_(clock) {}

  // Queues `action` behind everything already pending. The ticket cancels it; `owner` groups the
  // events of one component so that ForgetOwner can drop them together.
  std::uint64_t Post(const void* owner, Action action);
  void Cancel(std::uint64_t ticket);

  // Watches `fd` for `events`. Readiness becomes one queued notification; the watch is not polled
  // again until that notification has been delivered. An interest of 0 pauses the watch.
  int Watch(const void* owner, int fd, short events, ReadyHandler on_ready);
  void SetInterest(int watch, short events);
  void Unwatch(int watch);

  // Level-triggered readiness would report unread data again and again. A watch held here is not
  // polled until its owner receives from the socket (NoteReceive) or the next Pump begins, so a
  // handler that leaves data unread gets one read notification per Pump, not an endless stream.
  void HoldUntilReceive(int watch);
  void NoteReceive(int watch);

  // Drops the queued events and the watches of `owner`.
  void ForgetOwner(const void* owner);

  // Runs `on_expiry` every `interval`, counted from now, until disarmed. Never returns 0.
  int ArmTimer(std::chrono::milliseconds interval, Action on_expiry);
  void DisarmTimer(int timer);

  // Delivers pending events oldest first, timer expiries only when nothing else is pending, until
  // nothing is pending. Each timer expires at most once per Pump, so a handler slower than its
  // interval cannot hold the loop. Errors escaping an event go to `report`. Never waits.
  void Pump(const ErrorSink& report);

  // Waits at most `max_wait`, less when a timer falls due sooner, and returns early when a watched
  // socket becomes ready (queuing its notification) or an event is already queued. Delivers
  // nothing.
  void Wait(std::chrono::milliseconds max_wait);

  // Sleeps until a watched socket becomes ready, an event is queued or the next timer falls due,
  // without waking in between. False, at once, when nothing is queued, watched or armed: then
  // nothing could ever end the wait.
  bool WaitForNext();

 private:
  struct QueuedEvent {
    std::uint64_t ticket;
    const void* owner;
    int watch;  // 0 unless it is a socket notification
    Action action;
  };
  struct WatchEntry {
    const void* owner;
    int fd;
    short events;
    ReadyHandler on_ready;
    bool queued = false;
    bool held = false;

    bool polled() const { return !queued && !held && events != 0; }
    bool is_held() const { return held; }
  };
  struct TimerEntry {
    TimePoint deadline;
    MonotonicClock::duration interval;
    Action on_expiry;
    std::uint64_t last_pump = 0;
  };

  void GatherReady(int timeout_ms);
  void QueueNotification(int watch, short revents);
  void DeliverNotification(int watch, short revents);
  bool DeliverOldestEvent(const ErrorSink& report);
  bool DeliverDueTimer(const ErrorSink& report);
  int MillisecondsToNextDeadline(int max_wait_ms) const;
  bool AnyWatch(bool (WatchEntry::*test)() const) const;
  static void RunGuarded(const Action& action, const ErrorSink& report);

  static constexpr int kHeldRedeliveryMs = 100;

  const MonotonicClock& clock_;
  std::deque<QueuedEvent> queue_;
  std::map<int, WatchEntry> watches_;
  std::map<int, TimerEntry> timers_;
  std::uint64_t next_ticket_ = 1;
  int next_watch_ = 1;
  int next_timer_ = 1;
  std::uint64_t pump_count_ = 0;
};

}  // namespace ps
