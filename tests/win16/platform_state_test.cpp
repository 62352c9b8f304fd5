// The platform's reset: every piece of process-wide state back to what a process starts with.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/scripted_display_driver.h"
#include "support/temp_dir.h"
#include "support/test_frame_source.h"
#include "win16/mmsystem/clock.h"
#include "win16/user/desktop.h"
#include "win16/gdi/display_driver.h"
#include "win16/kernel/entry_lock.h"
#include "win16/kernel/far_proc.h"
#include "win16/mmsystem/frame_events.h"
#include "win16/gdi/gdi.h"
#include "win16/host/headless.h"
#include "win16/kernel/kernel.h"
#include "win16/kernel/loader.h"
#include "win16/kernel/memory.h"
#include "win16/mmsystem/message_queue.h"
#include "win16/kernel/platform_state.h"
#include "win16/registry/registry.h"
#include "win16/registry/registry_host.h"
#include "win16/kernel/resources.h"
#include "win16/kernel/trace.h"
#include "win16/user/user.h"
#include "win16/user/window.h"

namespace {

// Fills the process-wide state with leftovers and checks that ResetPlatform clears them, then
// checks that a reset also ends a wait on the clock. Both tests reset first, so that earlier tests
// in the process cannot colour them, and again last, so that nothing is carried on. Handles taken
// after the opening reset are compared with those taken after the reset under test, which shows
// whether counting starts over. Each test puts a possibly blocking call on a second thread and
// bounds its own wait, so a faulty reset is reported instead of hanging the run.
constexpr char kKeyPath[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Left\\Behind";
// 5,000 seconds: far more than a test takes, and past what 32 bits of microseconds hold (about
// 4,295 seconds).
constexpr std::uint64_t kLateMicros = std::uint64_t{5'000'000'000};
constexpr auto kWaiterPatience = std::chrono::seconds(10);
constexpr auto kResetInterval = std::chrono::milliseconds(10);

void NoArgs() {}

// The handles a fresh platform gives out first: a queue window and the screen DC.
struct FirstHandles {
  HWND queue = 0;
  HDC screen = 0;
  friend bool operator==(const FirstHandles&, const FirstHandles&) = default;
};

// The braces fix the order, queue before DC. The DC is given back but the queue window stays until
// the next reset.
FirstHandles TakeFirstHandles() {
  FirstHandles h{win16::CreateMessageQueue(), GetDC(0)};
  ReleaseDC(0, h.screen);
  return h;
}

TEST(PlatformReset, EveryPieceOfStateReturnsToTheStart) {
  win16::ResetPlatform();
  const FirstHandles fresh = TakeFirstHandles();

  win16::SetClockMode(win16::ClockMode::Virtual);
  win16::SetVirtualClock(kLateMicros);
  // These drivers are locals and the platform keeps pointers to them, so an installation that
  // outlived the test would dangle.
  orvcap_test::ScriptedDisplayDriver display;
  orvcap_test::TestFrameSource events;
  win16::HeadlessDesktop desktop;
  win16::InstallDisplayDriver(&display);
  win16::InstallFrameEventSource(&events);
  win16::InstallInputDriver(&desktop);
  win16::InstallRenderer(&desktop);
  win16::Block block = win16::AllocBlock(64);
  ASSERT_TRUE(block);
  // The local heap lies in this buffer, which therefore has to live until the reset has unmapped
  // its selector.
  std::vector<std::uint8_t> segment(256);
  ASSERT_NE(LocalInit(segment.data(), segment.size(), 16, 240), 0);
  ASSERT_NE(LocalAlloc(LMEM_FIXED, 8), 0);
  FARPTR proc = win16::RegisterFarProc(&NoArgs);
  ASSERT_TRUE(win16::IsFarProc(proc));
  HWND queue = win16::CreateMessageQueue();
  ASSERT_TRUE(win16::PostQueueMessage(queue, 1, 2, 3));
  ASSERT_NE(GetDC(0), 0);  // left out
  win16::RegisterModuleFile("/somewhere/left.drv");
  SetCursor(LoadCursor(0, MAKEINTRESOURCE(IDC_WAIT)));
  ASSERT_TRUE(win16::IsWaitCursor(win16::CurrentCursor()));
  std::vector<std::string> traced;
  win16::StartTraceSink([&](const std::string& line) { traced.push_back(line); });
  orvcap_test::TempDir dir;
  // A plain file stands where the registry path needs a directory, so the save must fail and
  // RegSetValueEx reports ERROR_CANTWRITE.
  std::string blocked = dir.File("blocked");
  orvcap_test::WriteFile(blocked, "");
  std::string error;
  win16::UseRegistryFile(blocked + "/registry.reg", win16::RegistryStart::Afresh, error);
  const BYTE data[] = "1";
  ASSERT_EQ(RegSetValueEx(HKEY_LOCAL_MACHINE, "Lost", 0, REG_SZ, data, sizeof data), ERROR_CANTWRITE);
  ASSERT_GT(win16::ModuleRegistrySaveFailures().count, 0u);
  win16::UseMemoryRegistry();
  ASSERT_TRUE(win16::RegistryCreateKey(kKeyPath));
  // Entered twice, so that the reset has to undo nested entries and not just one.
  win16::EnterModule();
  win16::EnterModule();

  win16::ResetPlatform();

  EXPECT_EQ(win16::GetClockMode(), win16::ClockMode::Real);
  EXPECT_LT(win16::ClockMicros(), kLateMicros) << "the real clock counts from the reset";
  EXPECT_EQ(win16::InstalledDisplayDriver(), nullptr);
  EXPECT_EQ(win16::InstalledFrameEventSource(), nullptr);
  EXPECT_EQ(win16::InstalledInputDriver(), nullptr);
  EXPECT_EQ(win16::InstalledRenderer(), nullptr);
  EXPECT_EQ(win16::Resolve(block.base, 1), nullptr);
  EXPECT_EQ(win16::LiveSelectorCount(), 0u) << "the block and the heap's segment are unmapped";
  EXPECT_EQ(win16::DataSegmentSelector(), 0);
  EXPECT_EQ(win16::LocalBlockCount(), 0u);
  EXPECT_FALSE(win16::IsFarProc(proc));
  EXPECT_FALSE(win16::IsMessageQueue(queue));
  EXPECT_EQ(win16::FindModuleFile("left.drv"), "");
  EXPECT_FALSE(win16::IsWaitCursor(win16::CurrentCursor()));
  EXPECT_EQ(win16::CurrentCursor(), LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW)));
  EXPECT_FALSE(win16::TraceEnabled());
  // Drops the lines gathered before the reset, so that only a sink still attached could fill it
  // again.
  traced.clear();
  GetDC(1);
  EXPECT_TRUE(traced.empty()) << "the sink is gone";
  EXPECT_FALSE(win16::RegistryListSubkeys(kKeyPath));
  EXPECT_EQ(win16::RegistryFile(), "");
  EXPECT_EQ(win16::ModuleRegistrySaveFailures().count, 0u) << "no lost settings are carried over";
  EXPECT_EQ(win16::ModuleRegistrySaveFailures().lastReason, "");
  EXPECT_FALSE(win16::HoldsModuleLock());
  // The lock lets its own thread enter again, so only another thread can show that it is free. The
  // future's destructor waits for that thread, which is why a stuck one is released below.
  auto other = std::async(std::launch::async, [] { win16::ModuleEntry entry; });
  bool entered = other.wait_for(kWaiterPatience) == std::future_status::ready;
  if (!entered) win16::ReleaseModuleLock();  // let the thread end so that the test can
  EXPECT_TRUE(entered) << "the entry lock is free";
  EXPECT_EQ(TakeFirstHandles(), fresh) << "queue windows and screen DCs are counted afresh";
  win16::ResetPlatform();
}

TEST(PlatformReset, AClockWaiterIsWokenBeforeItsTime) {
  win16::ResetPlatform();
  win16::SetClockMode(win16::ClockMode::Virtual);
  // So far ahead that a wait ending within the ten seconds of patience can only have been woken.
  std::uint64_t never = win16::ClockMicros() + kLateMicros;
  auto waiter = std::async(std::launch::async, [never] { return win16::WaitForClock(never); });
  // A reset before the thread has begun to wait cannot wake it: reset until one does.
  auto deadline = std::chrono::steady_clock::now() + kWaiterPatience;
  bool woken = false;
  while (!woken && std::chrono::steady_clock::now() < deadline) {
    // Each reset also puts the clock back to real time counted from zero, which is still 5,000
    // seconds short of the waiter's time.
    win16::ResetPlatform();
    // The wait doubles as the pause between two resets.
    woken = waiter.wait_for(kResetInterval) == std::future_status::ready;
  }
  if (!woken) win16::WakeClockWaiters();  // let the thread end so that the test can
  EXPECT_TRUE(woken);
  EXPECT_FALSE(waiter.get()) << "woken, not at its time";
  win16::ResetPlatform();
}

}  // namespace
