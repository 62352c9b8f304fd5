/*
 * Gives the time in microseconds, from the steady clock in real mode or from a stored count in
 * virtual mode. AdvanceClock and SetVirtualClock move the count, and so does timeGetTime when
 * polled under a PolledClockAdvance. Waiters sleep on a condition variable, and a change of mode
 * or count notifies them to look again. Loading the library also hands ClockMicros to the trace.
 */
#include "win16/mmsystem/clock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "win16/mmsystem/frame_events.h"
#include "kernel/platform_parts.h"
#include "kernel/trace_clock.h"
#include "win16/mmsystem/mmsystem.h"

namespace win16 {
namespace {

struct ClockState {
  std::mutex mutex;
  std::condition_variable changed;
  ClockMode mode = ClockMode::Real;
  std::chrono::steady_clock::time_point realStart = std::chrono::steady_clock::now();
  std::uint64_t realOffset = 0;  // added to the real reading (keeps time monotonic across modes)
  std::uint64_t virtualNow = 0;
  // A counter rather than a flag: one step releases every waiter that started before it and none
  // that starts later.
  std::uint64_t wakeGeneration = 0;
};

ClockState& state() {
  static ClockState s;
  return s;
}

std::uint64_t RealMicrosLocked(const ClockState& s) {
  auto elapsed = std::chrono::steady_clock::now() - s.realStart;
  return s.realOffset +
         static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

std::uint64_t NowLocked(const ClockState& s) { return s.mode == ClockMode::Real ? RealMicrosLocked(s) : s.virtualNow; }

}  // namespace

void SetClockMode(ClockMode mode) {
  ClockState& s = state();
  {
    std::lock_guard lock(s.mutex);
    if (mode == s.mode) return;
    // Read in the old mode before switching, so time carries on from there. Leaving virtual time
    // 5000 sets realOffset to 5000 with a fresh start, and the real clock continues from 5000.
    std::uint64_t now = NowLocked(s);
    s.mode = mode;
    if (mode == ClockMode::Virtual) {
      s.virtualNow = now;
    } else {
      s.realStart = std::chrono::steady_clock::now();
      s.realOffset = now;
    }
    s.changed.notify_all();
  }
  FrameScheduleChanged();  // a pacer waits on the other clock now
}

ClockMode GetClockMode() {
  ClockState& s = state();
  std::lock_guard lock(s.mutex);
  return s.mode;
}

std::uint64_t ClockMicros() {
  ClockState& s = state();
  std::lock_guard lock(s.mutex);
  return NowLocked(s);
}

void AdvanceClock(std::uint64_t micros) {
  ClockState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.mode != ClockMode::Virtual) return;
  s.virtualNow += micros;
  s.changed.notify_all();
}

void SetVirtualClock(std::uint64_t micros) {
  ClockState& s = state();
  std::lock_guard lock(s.mutex);
  // A target earlier than the present count is ignored, so virtual time does not run backwards.
  if (s.mode != ClockMode::Virtual || micros < s.virtualNow) return;
  s.virtualNow = micros;
  s.changed.notify_all();
}

bool WaitForClock(std::uint64_t micros) {
  ClockState& s = state();
  std::unique_lock lock(s.mutex);
  std::uint64_t generation = s.wakeGeneration;
  for (;;) {
    std::uint64_t now = NowLocked(s);
    // Checked before the generation, so a waiter that is both due and woken reports that its time
    // came. Looping also covers spurious wakeups and a change of mode during the wait.
    if (now >= micros) return true;
    if (s.wakeGeneration != generation) return false;
    if (s.mode == ClockMode::Real) {
      s.changed.wait_for(lock, std::chrono::microseconds(micros - now));
    } else {
      s.changed.wait(lock);
    }
  }
}

// The real clock from zero; a waiter still waiting is woken as by WakeClockWaiters.
void detail::ResetClock() {
  ClockState& s = state();
  std::lock_guard lock(s.mutex);
  s.mode = ClockMode::Real;
  s.realStart = std::chrono::steady_clock::now();
  s.realOffset = 0;
  s.virtualNow = 0;
  ++s.wakeGeneration;
  s.changed.notify_all();
}

namespace {

// The trace stamps its lines with this clock from the moment the platform library is loaded.
[[maybe_unused]] const bool traceReadsTheClock = (detail::SetTraceClock(&ClockMicros), true);

}  // namespace

void WakeClockWaiters() {
  ClockState& s = state();
  std::lock_guard lock(s.mutex);
  ++s.wakeGeneration;
  s.changed.notify_all();
}

namespace {

struct PollState {
  int depth = 0;
  bool haveReading = false;
  std::uint64_t lastMillis = 0;
};
thread_local PollState poll;

}  // namespace

PolledClockAdvance::PolledClockAdvance() {
  // Only the outermost scope on a thread forgets the last reading; nested ones carry on with it.
  if (poll.depth++ == 0) poll.haveReading = false;
}

PolledClockAdvance::~PolledClockAdvance() { --poll.depth; }

namespace {

std::uint64_t ReadMillis() {
  ClockState& s = state();
  std::lock_guard lock(s.mutex);
  std::uint64_t millis = NowLocked(s) / 1000;
  if (poll.depth == 0 || s.mode != ClockMode::Virtual) return millis;
  // A repeated reading within a polling scope moves virtual time to the next millisecond, so a
  // loop waiting for time to pass can end. At 5300 microseconds the first poll gives 5, the second
  // gives 6 and sets the clock to 6000, the third gives 7.
  if (poll.haveReading && millis == poll.lastMillis) {
    ++millis;
    s.virtualNow = millis * 1000;
    s.changed.notify_all();
  }
  poll.haveReading = true;
  poll.lastMillis = millis;
  return millis;
}

}  // namespace

}  // namespace win16

// The cast keeps the low 32 bits, so the value wraps to 0 after about 49.7 days.
DWORD timeGetTime() { return static_cast<DWORD>(win16::ReadMillis()); }
