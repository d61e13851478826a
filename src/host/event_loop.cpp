/*
 * Implements the single-threaded dispatcher. Posted actions and poll() readiness notifications
 * share one FIFO queue, and each entry carries its owner and watch id, so Unwatch or ForgetOwner
 * drops pending work together with its source. Pump gathers readiness without waiting, then
 * delivers queued events oldest first. It fires a due timer only when the queue is empty, and each
 * timer at most once per Pump. Wait and WaitForNext block in poll() for no longer than the nearest
 * timer deadline, and every action runs through RunGuarded so its exception reaches the error
 * sink.
 */
#include "host/event_loop.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace ps {

// Tickets and notifications draw from one counter, so each ticket is unique within the loop.
// Posted events carry watch 0.
std::uint64_t EventLoop::Post(const void* owner, Action action) {
  const std::uint64_t ticket = next_ticket_++;
  queue_.push_back(QueuedEvent{ticket, owner, 0, std::move(action)});
  return ticket;
}

void EventLoop::Cancel(std::uint64_t ticket) {
  std::erase_if(queue_, [ticket](const QueuedEvent& e) { return e.ticket == ticket; });
}

int EventLoop::Watch(const void* owner, int fd, short events, ReadyHandler on_ready) {
  const int id = next_watch_++;
  watches_.emplace(id, WatchEntry{owner, fd, events, std::move(on_ready)});
  return id;
}

void EventLoop::SetInterest(int watch, short events) {
  const auto it = watches_.find(watch);
  if (it != watches_.end()) it->second.events = events;
}

void EventLoop::Unwatch(int watch) {
  watches_.erase(watch);
  std::erase_if(queue_, [watch](const QueuedEvent& e) { return e.watch == watch; });
}

void EventLoop::HoldUntilReceive(int watch) {
  const auto it = watches_.find(watch);
  if (it != watches_.end()) it->second.held = true;
}

void EventLoop::NoteReceive(int watch) {
  const auto it = watches_.find(watch);
  if (it != watches_.end()) it->second.held = false;
}

void EventLoop::ForgetOwner(const void* owner) {
  std::erase_if(watches_, [owner](const auto& entry) { return entry.second.owner == owner; });
  std::erase_if(queue_, [owner](const QueuedEvent& e) { return e.owner == owner; });
}

int EventLoop::ArmTimer(std::chrono::milliseconds interval, Action on_expiry) {
  const int id = next_timer_++;
  timers_.emplace(id, TimerEntry{clock_.Now() + interval, interval, std::move(on_expiry)});
  return id;
}

void EventLoop::DisarmTimer(int timer) { timers_.erase(timer); }

void EventLoop::Pump(const ErrorSink& report) {
  ++pump_count_;
  // Holds set by HoldUntilReceive are lifted here, so unread data of a held watch is offered again
  // once per Pump.
  for (auto& [id, watch] : watches_) watch.held = false;
  for (;;) {
    GatherReady(0);
    // Queued events always go before timers; readiness is gathered again after each delivery.
    if (DeliverOldestEvent(report)) continue;
    if (DeliverDueTimer(report)) continue;
    return;
  }
}

void EventLoop::Wait(std::chrono::milliseconds max_wait) {
  // A pending event is already something to do, so poll() is skipped.
  if (!queue_.empty()) return;
  GatherReady(
      MillisecondsToNextDeadline(static_cast<int>(std::max<std::int64_t>(0, max_wait.count()))));
}

bool EventLoop::WaitForNext() {
  if (!queue_.empty()) return true;
  // Example: a held watch plus a timer due in 30 ms gives a limit of min(kHeldRedeliveryMs, 30).
  // With no hold and no timer the limit stays -1, so poll() waits without limit.
  int limit = -1;  // poll()'s "no limit"
  // Unread data of a held watch is offered again by the next Pump, at this pace at the most.
  if (AnyWatch(&WatchEntry::is_held)) limit = kHeldRedeliveryMs;
  if (!timers_.empty()) {
    limit = MillisecondsToNextDeadline(limit < 0 ? std::numeric_limits<int>::max() : limit);
  }
  // With no limit and no polled watch, nothing could ever end the wait, so it reports false
  // without sleeping.
  if (limit < 0 && !AnyWatch(&WatchEntry::polled)) return false;
  GatherReady(limit);
  return true;
}

bool EventLoop::AnyWatch(bool (WatchEntry::*test)() const) const {
  return std::any_of(watches_.begin(), watches_.end(),
                     [test](const auto& entry) { return (entry.second.*test)(); });
}

void EventLoop::GatherReady(int timeout_ms) {
  std::vector<pollfd> fds;
  std::vector<int> ids;
  for (const auto& [id, watch] : watches_) {
    if (!watch.polled()) continue;
    fds.push_back(pollfd{watch.fd, watch.events, 0});
    ids.push_back(id);
  }
  // With nothing to poll and no wait, the system call is skipped. With no watches but a positive
  // timeout, poll() acts as a sleep until the timer deadline.
  if (fds.empty() && timeout_ms == 0) return;
  if (::poll(fds.data(), fds.size(), timeout_ms) <= 0) return;  // EINTR counts as nothing ready
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].revents != 0) QueueNotification(ids[i], fds[i].revents);
  }
}

void EventLoop::QueueNotification(int watch, short revents) {
  WatchEntry& entry = watches_.at(watch);
  // The queued mark stays set until DeliverNotification clears it.
  entry.queued = true;
  queue_.push_back(QueuedEvent{next_ticket_++, entry.owner, watch,
                               [this, watch, revents] { DeliverNotification(watch, revents); }});
}

void EventLoop::DeliverNotification(int watch, short revents) {
  const auto it = watches_.find(watch);
  // A watch removed after its notification was queued turns the notification into a no-op.
  if (it == watches_.end()) return;
  it->second.queued = false;
  // A copy, because the handler may unwatch its own socket.
  const ReadyHandler on_ready = it->second.on_ready;
  on_ready(revents);
}

bool EventLoop::DeliverOldestEvent(const ErrorSink& report) {
  if (queue_.empty()) return false;
  // The event is moved out and popped before it runs, so the action may post, cancel or forget
  // entries freely.
  const QueuedEvent event = std::move(queue_.front());
  queue_.pop_front();
  RunGuarded(event.action, report);
  return true;
}

bool EventLoop::DeliverDueTimer(const ErrorSink& report) {
  const TimePoint now = clock_.Now();
  auto due = timers_.end();
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    // A timer is skipped if it is not yet due or has already fired in this Pump; among the rest,
    // the earliest deadline wins.
    if (it->second.deadline > now || it->second.last_pump == pump_count_) continue;
    if (due == timers_.end() || it->second.deadline < due->second.deadline) due = it;
  }
  if (due == timers_.end()) return false;
  TimerEntry& timer = due->second;
  timer.last_pump = pump_count_;
  // Example: an interval of 100 ms and a deadline of 1000 with now at 1050 gives 1100. With now at
  // 1250, the new deadline 1100 has passed, so it becomes 1350.
  timer.deadline += timer.interval;
  // Expiries missed while a handler ran are not made up for; the countdown starts again.
  if (timer.deadline <= now) timer.deadline = now + timer.interval;
  const Action on_expiry = timer.on_expiry;  // the handler may disarm its own timer
  RunGuarded(on_expiry, report);
  return true;
}

int EventLoop::MillisecondsToNextDeadline(int max_wait_ms) const {
  const TimePoint now = clock_.Now();
  int timeout = max_wait_ms;
  for (const auto& [id, timer] : timers_) {
    // Rounding up means a deadline 0.4 ms away waits 1 ms rather than 0. Overdue timers clamp to
    // 0, and the smallest value over all timers wins, capped at max_wait_ms.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(timer.deadline - now).count();
    timeout = static_cast<int>(std::clamp<std::int64_t>(left, 0, timeout));
  }
  return timeout;
}

void EventLoop::RunGuarded(const Action& action, const ErrorSink& report) {
  try {
    action();
  } catch (const std::exception& error) {
    // Only exceptions derived from std::exception are caught; any other exception leaves Pump.
    report(error);
  }
}

}  // namespace ps
