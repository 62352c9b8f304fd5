// What every client of a stream needs beside the runtime: the buffers the driver's callback hands
// back, taken by the client's own thread, and when a stream that hands back nothing has stalled.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "vfw/capture.h"
#include "win16/mmsystem/clock.h"
#include "win16/mmsystem/frame_events.h"

namespace client {

// A stream that hands back no frame for this long on the platform clock, or for kStallPeriods
// frame periods at a slower rate, has stalled (under the virtual clock too, where the clock moves
// from frame event to frame event).
constexpr std::uint64_t kStallMicros = 5'000'000;
constexpr std::uint64_t kStallPeriods = 3;

// How long a stream may hand back no frame before it counts as stalled, on the platform clock:
// several frame periods at the rate asked, and never less than kStallMicros.
inline std::uint64_t StallMicros(DWORD period) { return std::max<std::uint64_t>(kStallMicros, kStallPeriods * period); }

// Under the virtual clock: moves the clock to the capture engine's next frame event and delivers
// it, so that a stream runs as fast as its client takes frames. False when the engine schedules
// none.
inline bool DeliverNextFrameEvent() {
  std::uint64_t next = win16::NextFrameEventMicros();
  if (next == win16::kNoFrameEvent) return false;
  win16::SetVirtualClock(next);
  win16::DeliverDueFrameEvents();
  return true;
}

// Buffers handed back by the driver's callback, taken by the client's thread. The buffers go
// between two lists, this one's and the client's, which are swapped and keep their room: once
// both have room for every buffer the client queued, handing back and taking allocate nothing.
class Handback {
 public:
  // `buffers`: how many buffers the client queues, the most that can wait at once.
  explicit Handback(std::size_t buffers) { filled_.reserve(buffers); }
  void Filled(vfw::FrameBuffer* buffer) {
    std::lock_guard lock(mutex_);
    if (!closed_) filled_.push_back(buffer);
    ready_.notify_one();
  }
  // Stops taking buffers: what the driver hands back from now on (at reset) is not wanted.
  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  // Ends a wait in Take at once, as when the client is asked to stop.
  void Interrupt() {
    std::lock_guard lock(mutex_);
    ready_.notify_all();
  }
  // Replaces what `taken` held with the buffers handed back since the last Take, in the order
  // they came, waiting up to `wait` for one when there are none.
  void Take(std::vector<vfw::FrameBuffer*>& taken, std::chrono::milliseconds wait) {
    taken.clear();
    std::unique_lock lock(mutex_);
    if (filled_.empty() && wait.count() > 0) ready_.wait_for(lock, wait);
    taken.swap(filled_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<vfw::FrameBuffer*> filled_;  // handed back, not yet taken
  bool closed_ = false;
};

}  // namespace client
