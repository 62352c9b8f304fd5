// The virtual clock for a run: a fast capture, a script on the virtual clock or a headless dialog
// switches to it for as long as the scope lives. A capture or a send script starts it at a moment
// at which frames of both standards begin, so that a run's frames fall the same way whenever it
// started; a headless dialog, whose time only its script's waits move, starts it where the clock
// stands.
#pragma once

#include "board/video_standard.h"
#include "win16/mmsystem/clock.h"

namespace client {

class VirtualClockScope {
 public:
  enum class Start { WhereFramesOfBothStandardsBegin, WhereTheClockStands };

  // Switches to the virtual clock when `on` and the clock is real; the clock is left as it is
  // otherwise, and at the end goes back to real only if this switched it.
  explicit VirtualClockScope(bool on, Start start = Start::WhereFramesOfBothStandardsBegin)
      : changed_(on && win16::GetClockMode() != win16::ClockMode::Virtual) {
    if (!changed_) return;
    win16::SetClockMode(win16::ClockMode::Virtual);
    if (start == Start::WhereFramesOfBothStandardsBegin) {
      win16::SetVirtualClock(board::CommonFrameStartAfter(win16::ClockMicros()));
    }
  }
  ~VirtualClockScope() {
    if (changed_) win16::SetClockMode(win16::ClockMode::Real);
  }
  VirtualClockScope(const VirtualClockScope&) = delete;
  VirtualClockScope& operator=(const VirtualClockScope&) = delete;

 private:
  bool changed_;
};

}  // namespace client
