// A repeat timer on a clock that the test moves: Advance(ms) fires every tick that falls due.
#pragma once

#include <functional>

#include "controls/GraphicButtonLogic.h"

namespace widgets::testing {

class ScriptedTimer : public RepeatTimer {
 public:
  void SetInterval(int32_t ms) override {
    interval_ = ms;
    if (enabled_) due_ = now_ + ms;
  }
  int32_t Interval() const override { return interval_; }
  void SetEnabled(bool enabled) override {
    if (enabled && !enabled_) due_ = now_ + interval_;
    if (enabled && enabled_) ++enablesWhileRunning;
    enabled_ = enabled;
  }
  bool Enabled() const override { return enabled_; }
  void OnTick(std::function<void()> tick) override { tick_ = std::move(tick); }

  // Moves the clock on, ticking where a tick falls due (a period of 0 or less never ticks).
  void Advance(int64_t ms) {
    const int64_t end = now_ + ms;
    while (enabled_ && interval_ > 0 && due_ <= end) {
      now_ = due_;
      due_ = now_ + interval_;
      if (tick_) tick_();
    }
    now_ = end;
  }
  int64_t Now() const { return now_; }

  int enablesWhileRunning = 0;

 private:
  std::function<void()> tick_;
  int32_t interval_ = 0;
  bool enabled_ = false;
  int64_t now_ = 0;
  int64_t due_ = 0;
};

}  // namespace widgets::testing
