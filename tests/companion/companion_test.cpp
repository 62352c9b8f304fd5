// The flat thunk and the companion orvcap32.dll. The test plays the 16-bit half: a segment with
// thunk data, a target table and the texts, as the driver's data segment holds them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "capthk_script.h"
#include "support/platform_scope.h"
#include "support/test_frame_source.h"
#include "win16/mmsystem/clock.h"
#include "win16/kernel/entry_lock.h"
#include "win16/kernel/far_proc.h"
#include "win16/kernel/loader.h"
#include "win16/kernel/memory.h"
#include "win16/kernel/platform_state.h"
#include "win16/kernel/thunk.h"
#include "win16/kernel/trace.h"

namespace {

namespace fs = std::filesystem;

// Connects a thunk between a mapped data segment and the companion library, then watches how often
// a registered procedure is reached through it. The fixture fills the segment, registers the
// procedure and records the segment's module file; Connect then attaches or detaches by far
// pointers into that segment. Once attached, events of the installed frame source arrive at
// Target, which counts them and notes a missing module lock. Under the virtual clock the test
// delivers due events itself, and under the real clock a thread of the companion does. Refused
// connections are told apart by their trace lines.
std::atomic<int> targetCalls{0};
// Atomic, as is the counter, because under the real clock Target runs on the companion's thread
// while the test thread reads both. One call without the lock sets it for the rest of the test.
std::atomic<bool> targetOutsideLock{false};

void Target() {
  if (!win16::HoldsModuleLock()) targetOutsideLock = true;
  ++targetCalls;
}

#pragma pack(push, 1)
// Packed to one byte so that the members follow each other without padding, as far pointers into
// the segment expect. The name fields must hold the terminating zero too: "capthk_ThunkData32"
// takes 19 of its 24 bytes.
struct HalfSegment {
  win16::ThunkData16 data;
  FARPTR targets[1];
  char dll16[16];
  char dll32[16];
  char name32[24];
};
#pragma pack(pop)

class ThunkTest : public ::testing::Test {
 public:
  void SetUp() override {
    targetCalls = 0;
    targetOutsideLock = false;
    win16::SetClockMode(win16::ClockMode::Virtual);
    // Must come before the first use of Far, which builds its pointers from this selector. The
    // segment covers half_ itself, so later writes to half_ are seen through the far pointers.
    selector_ = win16::MapSegment(&half_, sizeof half_);
    ASSERT_NE(selector_, 0);
    // Copies four characters without a terminator; the script value follows as a number of its
    // own.
    std::memcpy(half_.data.Signature, "LS01", 4);
    half_.data.ScriptValue = CAPTHK_SCRIPT_VALUE;
    half_.data.TargetTable = Far(half_.targets);
    target_ = win16::RegisterFarProc(&Target);
    half_.targets[0] = target_;
    std::strcpy(half_.dll16, "testhalf.drv");
    std::strcpy(half_.dll32, "orvcap32.dll");
    std::strcpy(half_.name32, "capthk_ThunkData32");
    PlaceHalfIn(ORVCAP_BIN_DIR);
    // Keeps just the lines about connecting, so that LastTrace gives the reason of the latest such
    // line and not some unrelated message.
    win16::StartTraceSink([this](const std::string& line) {
      if (line.find("ThunkConnect16") != std::string::npos) trace_.push_back(line);
    });
  }
  // Records the 16-bit half as a module file in `folder`; the companion is looked for beside it.
  void PlaceHalfIn(const std::string& folder) {
    // Takes back the earlier record first, so that moving the half leaves one module file known
    // and not two. On the first call the path is still empty and there is nothing to take back.
    if (!modulePath_.empty()) win16::UnregisterModuleFile(modulePath_);
    modulePath_ = folder + "/testhalf.drv";
    win16::RegisterModuleFile(modulePath_);
  }
  template <class T>
  FARPTR Far(const T& object) {
    // The offset is the distance from the start of half_, so the object must be a member of it.
    // For example, dll32 lies 16 bytes after dll16 and gets the same selector with an offset 16
    // higher.
    auto offset = reinterpret_cast<const std::uint8_t*>(&object) - reinterpret_cast<const std::uint8_t*>(&half_);
    return MakeFarPtr(selector_, static_cast<WORD>(offset));
  }
  BOOL Connect(DWORD reason) {
    return ThunkConnect16(Far(half_.dll16), Far(half_.dll32), selector_, reason, Far(half_.data), Far(half_.name32),
                          SelectorOf(target_));
  }
  std::string LastTrace() const { return trace_.empty() ? std::string() : trace_.back(); }

  orvcap_test::PlatformScope platform_;  // first: made before and undone after every other member
  alignas(16) HalfSegment half_{};       // as a segment starts, on a paragraph
  WORD selector_ = 0;
  FARPTR target_ = 0;
  std::string modulePath_;
  std::vector<std::string> trace_;
};

TEST_F(ThunkTest, TheLinkCarriesFrameEventsToTargetZeroUnderTheEntryLock) {
  orvcap_test::TestFrameSource source;
  orvcap_test::ScopedFrameSource installed(&source);
  std::uint64_t start = win16::ClockMicros();
  // The first event falls at the start time itself and the next ones 20 ms apart.
  source.Schedule(start, 20'000);

  ASSERT_EQ(Connect(win16::DLL_PROCESS_ATTACH), 1) << LastTrace();
  EXPECT_NE(half_.data.LinkState, 0u);
  EXPECT_EQ(win16::ThunkLinkCount(), 1u);
  EXPECT_EQ(source.SubscriberCount(), 1u);

  // Under the virtual clock the companion leaves delivery to the host.
  win16::SetVirtualClock(start + 100'000);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(targetCalls, 0);
  EXPECT_EQ(win16::DeliverDueFrameEvents(), 6u);  // 0, 20, 40, 60, 80, 100 ms
  EXPECT_EQ(targetCalls, 6);
  EXPECT_FALSE(targetOutsideLock);

  ASSERT_EQ(Connect(win16::DLL_PROCESS_DETACH), 1) << LastTrace();
  EXPECT_EQ(half_.data.LinkState, 0u);
  EXPECT_EQ(win16::ThunkLinkCount(), 0u);
  EXPECT_EQ(source.SubscriberCount(), 0u);
  // Another 100 ms would make five more events due, at 120, 140, 160, 180 and 200 ms; the count
  // staying at 6 shows that the detach ended the subscription.
  win16::SetVirtualClock(start + 200'000);
  win16::DeliverDueFrameEvents();
  EXPECT_EQ(targetCalls, 6);
}

TEST_F(ThunkTest, TheResetDetachesALinkLeftMade) {
  orvcap_test::TestFrameSource source;
  orvcap_test::ScopedFrameSource installed(&source);
  ASSERT_EQ(Connect(win16::DLL_PROCESS_ATTACH), 1) << LastTrace();
  ASSERT_EQ(source.SubscriberCount(), 1u);
  win16::ResetPlatform();
  EXPECT_EQ(win16::ThunkLinkCount(), 0u);
  EXPECT_EQ(source.SubscriberCount(), 0u) << "the companion was told to detach";
}

TEST_F(ThunkTest, UnderTheRealClockTheCompanionsThreadDeliversUntilDetach) {
  orvcap_test::TestFrameSource source;
  orvcap_test::ScopedFrameSource installed(&source);
  // Replaces the virtual clock of SetUp before the schedule is made, so that the start time is
  // read from the real clock.
  win16::SetClockMode(win16::ClockMode::Real);
  source.Schedule(win16::ClockMicros(), 1'000);
  ASSERT_EQ(Connect(win16::DLL_PROCESS_ATTACH), 1) << LastTrace();
  // Ten events at 1 ms need little time; the limit of 20 s just keeps a link that delivers nothing
  // from hanging the test.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (targetCalls < 10 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(targetCalls, 10);
  {
    // Detach while the thread may be waiting for the lock that the detaching entry holds.
    win16::ModuleEntry entry;
    ASSERT_EQ(Connect(win16::DLL_PROCESS_DETACH), 1) << LastTrace();
  }
  int after = targetCalls;
  // Twenty periods pass here, so a thread still delivering after the detach would change the
  // count.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(targetCalls, after);
  EXPECT_FALSE(targetOutsideLock);
}

TEST_F(ThunkTest, TheLinkFailsWithAReason) {
  struct Case {
    const char* name;
    std::function<void(ThunkTest&)> arrange;
    const char* reason;
  };
  // The process id in the name keeps test runs side by side from sharing, or removing, each
  // other's folder.
  fs::path empty = fs::temp_directory_path() / ("orvcap-nocompanion-" + std::to_string(::getpid()));
  fs::create_directories(empty);
  const std::vector<Case> cases = {
      {"companion missing", [&](ThunkTest& t) { t.PlaceHalfIn(empty.string()); }, "cannot load"},
      {"companion of another script",
       [](ThunkTest& t) { t.PlaceHalfIn(std::string(ORVCAP_TEST_MODULES_DIR) + "/other-script"); }, "differs"},
      {"script value differs", [](ThunkTest& t) { t.half_.data.ScriptValue ^= 1; }, "differs"},
      {"no such export", [](ThunkTest& t) { std::strcpy(t.half_.name32, "capthk_ThunkData99"); }, "exports no"},
      {"16-bit half not loaded", [](ThunkTest& t) { std::strcpy(t.half_.dll16, "other.drv"); }, "is not loaded"},
      {"16-bit block without signature", [](ThunkTest& t) { t.half_.data.Signature[0] = 'X'; }, "no signature"},
      {"unterminated name", [](ThunkTest& t) { std::memset(t.half_.name32, 'x', sizeof t.half_.name32); },
       "does not resolve"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case spoils the segment or the module path, so both are put back before the next one.
    // Copying the bytes back into half_ keeps its address, and the mapped selector stays good.
    HalfSegment saved = half_;
    std::string savedPath = modulePath_;
    c.arrange(*this);
    EXPECT_EQ(Connect(win16::DLL_PROCESS_ATTACH), 0);
    EXPECT_NE(LastTrace().find(c.reason), std::string::npos) << LastTrace();
    EXPECT_EQ(half_.data.LinkState, 0u);
    EXPECT_EQ(win16::ThunkLinkCount(), 0u);
    half_ = saved;
    // PlaceHalfIn adds the file name itself, so the saved path is cut at its last slash:
    // "/a/testhalf.drv" gives "/a".
    PlaceHalfIn(savedPath.substr(0, savedPath.rfind('/')));
  }
  EXPECT_EQ(Connect(win16::DLL_PROCESS_DETACH), 0);  // nothing linked
  EXPECT_NE(LastTrace().find("no link"), std::string::npos);
  fs::remove_all(empty);
}

TEST_F(ThunkTest, ACallThroughAnUnlinkedOrShortTableIsRefused) {
  win16::ThunkData32 data{{'L', 'S', '0', '1'}, CAPTHK_SCRIPT_VALUE, 1};
  // The target table is still zero here, as on a block that has not been linked.
  EXPECT_FALSE(win16::ThunkCall16(data, 0));
  data.TargetTable = Far(half_.targets);
  EXPECT_TRUE(win16::ThunkCall16(data, 0));
  EXPECT_FALSE(win16::ThunkCall16(data, 1));  // beyond the script's targets
  // Changes the table in the segment and not the block, so the refusal below shows that the entry
  // is looked at on each call.
  half_.targets[0] = 0x12345678;              // names no procedure
  EXPECT_FALSE(win16::ThunkCall16(data, 0));
  // Of the four calls, the single accepted one reached Target.
  EXPECT_EQ(targetCalls, 1);
}

}  // namespace
