// TTimer: raises OnTimer each time Interval milliseconds have passed while it is enabled; its
// expiries are delivered by the event loop, only when no other event is pending.
#pragma once

#include <functional>

#include "host/application.h"

namespace ps {

class TTimer : public TObject {
 public:
  using TNotifyEvent = std::function<void(TObject* Sender)>;

  explicit TTimer(TApplication& app = Application());
  ~TTimer() override;
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  int Interval() const { return interval_; }
  bool Enabled() const { return enabled_; }
  // Setting the value it already has changes nothing (a running countdown goes on); a new value
  // disarms the timer and arms it afresh when Interval > 0, Enabled and OnTimer is set.
  void SetInterval(int milliseconds);
  void SetEnabled(bool enabled);
  void SetOnTimer(TNotifyEvent handler);

 private:
  void Rearm();

  TApplication& app_;
  int interval_ = 1000;
  bool enabled_ = true;
  TNotifyEvent on_timer_;
  int timer_id_ = 0;  // the loop's handle of the armed countdown, 0 when disarmed
};

}  // namespace ps
