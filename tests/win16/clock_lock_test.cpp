// The platform clock and the entry lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "win16/mmsystem/clock.h"
#include "win16/kernel/entry_lock.h"
#include "win16/mmsystem/mmsystem.h"

namespace {

// Checks the platform clock in its virtual and real modes, and the recursive lock around module
// entry. The clock is shared by the whole process, so tests work relative to its current reading
// and switch back to Real when done. In the lock test a second thread shows whether entry is
// possible.
TEST(Clock, VirtualClockMovesOnlyWhenAdvancedAndTimeGetTimeWraps) {
  win16::SetClockMode(win16::ClockMode::Virtual);
  std::uint64_t start = win16::ClockMicros();
  EXPECT_EQ(win16::ClockMicros(), start);
  win16::AdvanceClock(1500);
  EXPECT_EQ(win16::ClockMicros(), start + 1500);
  win16::SetVirtualClock(start);  // never backwards
  EXPECT_EQ(win16::ClockMicros(), start + 1500);
  // This is 2^32 + 7 milliseconds in microseconds; kept to 32 bits, 7 remains.
  win16::SetVirtualClock((std::uint64_t{1} << 32) * 1000 + 7000);
  EXPECT_EQ(timeGetTime(), 7u);  // milliseconds wrap at 2^32
  win16::SetClockMode(win16::ClockMode::Real);
  EXPECT_GE(win16::ClockMicros(), (std::uint64_t{1} << 32) * 1000);  // no jump back
}

TEST(Clock, WaitForClockWakesWhenTheHostAdvances) {
  win16::SetClockMode(win16::ClockMode::Virtual);
  std::uint64_t target = win16::ClockMicros() + 10'000;
  std::atomic<bool> reached{false};
  std::thread waiter([&] { reached = win16::WaitForClock(target); });
  // The two steps add up to exactly the target, and the waiter may start before, between or after
  // them.
  win16::AdvanceClock(4'000);
  win16::AdvanceClock(6'000);
  waiter.join();
  EXPECT_TRUE(reached);
  win16::SetClockMode(win16::ClockMode::Real);
}

TEST(EntryLock, EntriesNeverOverlapAndAModalWaitLetsOthersIn) {
  win16::EnterModule();
  win16::EnterModule();  // recursive for the holder
  EXPECT_TRUE(win16::HoldsModuleLock());
  std::atomic<bool> otherRan{false};
  std::thread other([&] {
    win16::ModuleEntry entry;
    otherRan = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(otherRan);                          // blocked while this thread is inside
  std::size_t depth = win16::ReleaseModuleLock();  // as a modal loop does while it waits
  EXPECT_EQ(depth, 2u);
  other.join();
  EXPECT_TRUE(otherRan);
  // Restores both levels at once, so two leaves are needed before the lock is free.
  win16::ReenterModule(depth);
  win16::LeaveModule();
  EXPECT_TRUE(win16::HoldsModuleLock());
  win16::LeaveModule();
  EXPECT_FALSE(win16::HoldsModuleLock());
}

}  // namespace
