// Entries into the module never overlap: the companion's own thread delivers frame events under
// the real clock while this thread sends stream and frame messages. The display driver, which
// every entry reaches, checks that the caller holds the entry lock and that no other call is in
// progress; at the end every buffer and every frame is accounted for. Built to run under
// ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "support/scripted_board.h"
#include "support/test_frame_source.h"
#include "vfw/capture.h"
#include "win16/mmsystem/clock.h"
#include "win16/kernel/entry_lock.h"
#include "win16/registry/registry_host.h"

namespace {

class CheckingDisplay : public orvcap_test::ScriptedDisplayDriver {
 public:
  INT16 Escape(INT16 code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override {
    if (!win16::HoldsModuleLock()) outsideLock_ = true;
    if (inside_.fetch_add(1) != 0) overlapped_ = true;
    INT16 result = ScriptedDisplayDriver::Escape(code, in, out);
    inside_.fetch_sub(1);
    return result;
  }
  bool Overlapped() const { return overlapped_; }
  bool OutsideLock() const { return outsideLock_; }

 private:
  std::atomic<int> inside_{0};
  std::atomic<bool> overlapped_{false};
  std::atomic<bool> outsideLock_{false};
};

TEST(Entries, FrameEventsFromTheCompanionsThreadAndMessagesAreSerialised) {
  constexpr int kBuffers = 4;
  constexpr auto kRunFor = std::chrono::milliseconds(400);
  win16::SetClockMode(win16::ClockMode::Real);
  win16::UseMemoryRegistry();
  CheckingDisplay display;
  orvcap_test::AnswerLikeABoard(display);
  display.AnswerCommand(10, 1).Output(104, 0);
  orvcap_test::ScopedDisplayDriver installedDisplay(&display);
  orvcap_test::TestFrameSource events;
  orvcap_test::ScopedFrameSource installedEvents(&events);

  auto driver = vfw::Driver::Load(std::string(ORVCAP_BIN_DIR) + "/orvcap.drv");
  ASSERT_TRUE(driver) << driver.error().Message();
  {
    auto extIn = (*driver)->Open(VIDEO_EXTERNALIN);
    auto videoIn = (*driver)->Open(VIDEO_IN);
    ASSERT_TRUE(extIn && videoIn);

    // Buffers handed back by the driver wait here until this thread queues them again.
    std::mutex returnedMutex;
    std::deque<vfw::FrameBuffer*> returned;
    std::uint64_t filled = 0, emptied = 0, skippedReports = 0;  // touched inside entries only
    auto stream = (*videoIn)->InitStream(0, [&](const vfw::StreamEvent& e) {
      if (e.message == MM_DRVM_DATA && e.buffer != nullptr) {
        (e.buffer->Header().dwBytesUsed != 0 ? filled : emptied) += 1;
        std::lock_guard lock(returnedMutex);
        returned.push_back(e.buffer);
      } else if (e.message == MM_DRVM_ERROR) {
        ++skippedReports;
      }
    });
    ASSERT_TRUE(stream) << stream.error().Message();
    std::vector<std::unique_ptr<vfw::FrameBuffer>> buffers;
    std::uint64_t added = 0;
    for (int i = 0; i < kBuffers; ++i) {
      buffers.push_back(std::move(vfw::FrameBuffer::Allocate(352 * 144).value()));
      ASSERT_TRUE((*stream)->AddBuffer(*buffers.back()));
      ++added;
    }
    auto single = vfw::FrameBuffer::Allocate(352 * 144);
    events.Schedule(win16::ClockMicros(), 500);
    ASSERT_TRUE((*stream)->Start());

    std::uint64_t singleFrames = 0;
    auto until = std::chrono::steady_clock::now() + kRunFor;
    while (std::chrono::steady_clock::now() < until) {
      std::deque<vfw::FrameBuffer*> again;
      {
        std::lock_guard lock(returnedMutex);
        again.swap(returned);
      }
      for (vfw::FrameBuffer* b : again) {
        ASSERT_TRUE((*stream)->AddBuffer(*b));
        ++added;
      }
      ASSERT_TRUE((*stream)->GetPosition());
      ASSERT_TRUE((*stream)->GetError());
      ASSERT_TRUE((*videoIn)->Frame(**single));
      ++singleFrames;
    }
    ASSERT_TRUE((*stream)->Stop());
    events.Stop();
    ASSERT_TRUE((*stream)->Reset());
    ASSERT_TRUE((*stream)->Fini());
    {
      win16::ModuleEntry entry;            // the counters were written inside entries
      EXPECT_EQ(filled + emptied, added);  // every buffer queued came back exactly once
      EXPECT_GT(filled, 0u);
      std::size_t captures = 0;
      for (DWORD command : display.EngineCommands()) captures += command == 4;
      EXPECT_EQ(captures, filled + singleFrames);  // every frame capture is a delivered frame
      EXPECT_GT(events.Delivered(), 0u);
    }
  }
  driver->reset();
  EXPECT_FALSE(display.Overlapped());
  EXPECT_FALSE(display.OutsideLock());
}

}  // namespace
