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

}  // namespace win16
