// The virtual clock for a run: a fast capture or a script on the virtual clock switches to it for
// as long as the scope lives, from a moment at which frames of both standards begin, so that a
// run's frames fall the same way whenever it started.
#pragma once

#include "board/video_standard.h"
#include "win16/clock.h"

namespace tool {

class VirtualClockScope {
 public:
  // Switches to the virtual clock when `on` and the clock is real; the clock is left as it is
  // otherwise, and at the end goes back to real only if this switched it.
  explicit VirtualClockScope(bool on) : changed_(on && win16::GetClockMode() != win16::ClockMode::Virtual) {
    if (!changed_) return;
    win16::SetClockMode(win16::ClockMode::Virtual);
    win16::SetVirtualClock(board::CommonFrameStartAfter(win16::ClockMicros()));
  }
  ~VirtualClockScope() {
    if (changed_) win16::SetClockMode(win16::ClockMode::Real);
  }
  VirtualClockScope(const VirtualClockScope&) = delete;
  VirtualClockScope& operator=(const VirtualClockScope&) = delete;

 private:
  bool changed_;
};

}  // namespace tool
