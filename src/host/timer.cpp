/*
 * Every setter funnels into Rearm, which disarms the loop's countdown and arms a fresh one only
 * when interval, enabled flag and handler all allow it.
 */
#include "host/timer.h"

#include "host/errors.h"
#include "host/event_loop.h"

namespace ps {

TTimer::TTimer(TApplication& app) : app_(app) {}

TTimer::~TTimer() {
  // Disarming here stops the loop from calling the lambda that captured this.
  if (timer_id_ != 0) app_.Loop().DisarmTimer(timer_id_);
}

void TTimer::SetInterval(int milliseconds) {
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  Rearm();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Rearm();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
  on_timer_ = std::move(handler);
  Rearm();
}

void TTimer::Rearm() {
  if (timer_id_ != 0) {
    app_.Loop().DisarmTimer(timer_id_);
    timer_id_ = 0;
  }
  if (interval_ <= 0 || !enabled_ || !on_timer_) return;
  timer_id_ = app_.Loop().ArmTimer(std::chrono::milliseconds(interval_), [this] {
    // The copy keeps the running handler alive if it replaces on_timer_ through SetOnTimer.
    const TNotifyEvent handler = on_timer_;  // the handler may replace itself
    handler(this);
  });
  if (timer_id_ == 0) throw EOutOfResources("Nicht gen\xFCgend Timer verf\xFCgbar");
}

}  // namespace ps
