// The platform clock. timeGetTime, the board's stream clock and its frame events all read it.
// Real time by default; a virtual clock that a host advances gives deterministic tests and
// capture as fast as the machine allows.
#pragma once

#include <cstdint>

namespace win16 {

enum class ClockMode { Real, Virtual };

// Switching the mode keeps the current reading, so time never jumps.
void SetClockMode(ClockMode mode);
ClockMode GetClockMode();

// Microseconds since the platform started.
std::uint64_t ClockMicros();

// Virtual clock only: moves the time forward (never back) and wakes every waiter.
void AdvanceClock(std::uint64_t micros);
void SetVirtualClock(std::uint64_t micros);

// Blocks until the clock reaches `micros` or `WakeClockWaiters` is called; true when the time
// was reached. Under the virtual clock this waits for a host to advance it.
bool WaitForClock(std::uint64_t micros);
void WakeClockWaiters();

// Lets time pass for code that waits by polling timeGetTime. While one of these exists on a
// thread under the virtual clock, a timeGetTime call on that thread that would find the same
// millisecond as the previous call on it moves the virtual clock on by one millisecond first, so
// a busy wait for a time ends, exactly at that time. The dialog manager holds one around every
// call of a dialog procedure. No effect under the real clock.
class PolledClockAdvance {
 public:
  PolledClockAdvance();
  ~PolledClockAdvance();
  PolledClockAdvance(const PolledClockAdvance&) = delete;
  PolledClockAdvance& operator=(const PolledClockAdvance&) = delete;
};

}  // namespace win16
