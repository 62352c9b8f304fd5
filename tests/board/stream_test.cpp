// The stream clock and the frame events while a stream runs, under the virtual clock and with a
// companion thread waiting on the platform clock.
#include <atomic>
#include <thread>

#include "board_fixture.h"

namespace orvcap_test {
namespace {

using namespace escape::engine;
using board::Standard;

// The spans hold whole numbers of frames: 1,000,000 µs is 25 PAL frames and 1,001,000 µs is 30
// NTSC frames. Such a span crosses that many frame boundaries wherever it starts, so the counts
// hold although the start is off a boundary.
TEST_F(BoardTest, FrameEventsFallOnTheFrameBoundariesOfTheStreamsStandardWhileItRuns) {
  struct Case {
    std::uint32_t palFlag;
    Standard standard;
    std::uint64_t span;  // micros holding a whole number of frames
    unsigned frames;
  };
  // The first counter is cleared for each case; the second runs on across both and so ends at 25 +
  // 30 = 55.
  unsigned calls = 0, others = 0;
  int token = board_.Subscribe([&] { ++calls; });
  int other = board_.Subscribe([&] { ++others; });
  for (const Case& c : {Case{1, Standard::Pal, 1'000'000, 25}, Case{0, Standard::Ntsc, 1'001'000, 30}}) {
    calls = 0;
    win16::AdvanceClock(7'000);  // start between two frames
    std::uint64_t start = win16::ClockMicros();
    ASSERT_EQ(client_.Command(kStreamInit).result, 1);
    // Initialising alone schedules nothing; events begin with the start command.
    EXPECT_EQ(board_.NextFrameEventMicros(), win16::kNoFrameEvent);
    ASSERT_EQ(client_.Command(kStreamStart, {{kPalFlag, c.palFlag}}).result, 1);
    // The frame already under way at the start gives no event at its own beginning, so the first
    // one is due at the next boundary.
    std::uint64_t first = board::FrameAt(c.standard, start) + 1;
    // The first three one by one, at their frame boundaries and not a microsecond before.
    for (std::uint64_t i = 0; i < 3; ++i) {
      std::uint64_t at = board::FrameStartMicros(c.standard, first + i);
      EXPECT_EQ(board_.NextFrameEventMicros(), at);
      win16::SetVirtualClock(at - 1);
      EXPECT_EQ(board_.DeliverDueFrameEvents(), 0u);
      win16::SetVirtualClock(at);
      EXPECT_EQ(board_.DeliverDueFrameEvents(), 1u);
      EXPECT_EQ(board_.LastFrameEvent().sequence, i);
      EXPECT_EQ(board_.LastFrameEvent().micros, at);
    }
    // One jump passes all the remaining boundaries. Delivery makes up for each of them, 22 for PAL
    // and 27 for NTSC, instead of merging them into one call.
    win16::SetVirtualClock(start + c.span);
    EXPECT_EQ(board_.DeliverDueFrameEvents(), c.frames - 3);
    EXPECT_EQ(calls, c.frames);
    EXPECT_EQ(board_.LastFrameEvent().sequence, c.frames - 1);
    EXPECT_EQ(client_.Command(kStreamTime).U32(kOutTime), c.span / 1000);
    EXPECT_EQ(board_.DeliverDueFrameEvents(), 0u);  // each event once

    ASSERT_EQ(client_.Command(kStreamStop).result, 1);
    win16::AdvanceClock(500'000);
    EXPECT_EQ(board_.DeliverDueFrameEvents(), 0u);
    EXPECT_EQ(board_.NextFrameEventMicros(), win16::kNoFrameEvent);
    EXPECT_EQ(client_.Command(kStreamTime).U32(kOutTime), c.span / 1000);  // stopped with the stream
  }
  EXPECT_EQ(others, 55u);
  board_.Unsubscribe(other);
  // The stream starts again here without a new init. 80,000 µs is two PAL frames, and only the
  // subscriber still registered is called for them.
  ASSERT_EQ(client_.Command(kStreamStart, {{kPalFlag, 1}}).result, 1);
  win16::AdvanceClock(80'000);
  EXPECT_EQ(board_.DeliverDueFrameEvents(), 2u);
  EXPECT_EQ(others, 55u);
  board_.Unsubscribe(token);
  // A flag other than 0 or 1 is refused. The init after it takes the stream time back to 0.
  EXPECT_EQ(client_.Command(kStreamStart, {{kPalFlag, 2}}).result, 0);
  ASSERT_EQ(client_.Command(kStreamInit).result, 1);
  EXPECT_EQ(client_.Command(kStreamTime).U32(kOutTime), 0u);
}

// The callback sends commands and captures from inside the delivery call, so delivery must not
// hold anything that those commands wait for.
TEST_F(BoardTest, TheSubscriberMaySendEscapesAndStreamedFramesCarryStreamTimes) {
  ASSERT_NE(board::SetUpCapture(client_, {}), 0u);
  Dib& dib = NewDib(160, 120);
  std::vector<std::uint32_t> times, captured;
  board_.Subscribe([&] {
    times.push_back(client_.Command(kStreamTime).U32(kOutTime));
    captured.push_back(Capture(dib, false).U32(kOutTime));
  });
  GoToFrame(Standard::Ntsc, 3);
  ASSERT_EQ(client_.Command(kStreamStart, {{kPalFlag, 0}}).result, 1);
  // The clock moves one frame per delivery, so each callback reads the time of its own boundary.
  // The first reads 33 ms, while the frame it captures carries 0.
  for (int i = 1; i <= 4; ++i) {
    GoToFrame(Standard::Ntsc, 3 + i);
    EXPECT_EQ(board_.DeliverDueFrameEvents(), 1u);
  }
  ASSERT_EQ(times.size(), 4u);
  for (std::size_t i = 0; i < times.size(); ++i) {
    std::uint64_t since = board::FrameStartMicros(Standard::Ntsc, 4 + i) - board::FrameStartMicros(Standard::Ntsc, 3);
    EXPECT_EQ(times[i], since / 1000);
    // The frame completed at the event began one frame before it, on the stream clock.
    std::uint64_t began = board::FrameStartMicros(Standard::Ntsc, 3 + i) - board::FrameStartMicros(Standard::Ntsc, 3);
    EXPECT_EQ(captured[i], began / 1000);
  }
}

TEST_F(BoardTest, ACompanionThreadWaitingOnTheClockGetsEveryEventTheHostAdvancesThrough) {
  // Atomic because the companion thread writes the count and the test thread polls it.
  std::atomic<std::size_t> delivered{0};
  std::atomic<bool> stop{false};
  board_.Subscribe([&] { ++delivered; });
  ASSERT_EQ(client_.Command(kStreamStart, {{kPalFlag, 1}}).result, 1);
  std::thread companion([&] {
    while (!stop) {
      std::uint64_t next = board_.NextFrameEventMicros();
      if (next != win16::kNoFrameEvent) win16::WaitForClock(next);
      board_.DeliverDueFrameEvents();
      if (next == win16::kNoFrameEvent) std::this_thread::yield();
    }
  });
  std::uint64_t start = win16::ClockMicros();
  // Each step is one PAL frame of 40,000 µs and so passes exactly one boundary, 50 in all.
  for (int i = 1; i <= 50; ++i) {
    win16::SetVirtualClock(start + i * 40'000);
    // The wait is bounded at 2000 sleeps of at least 50 µs, so a lost event ends in a failed count
    // below and not in a hang.
    for (int spin = 0; spin < 2000 && delivered.load() < static_cast<std::size_t>(i); ++spin) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  EXPECT_EQ(delivered.load(), 50u);
  // Set before the stop command, so that the woken thread finds it at its next loop test. The join
  // has to come before these locals go out of scope.
  stop = true;
  client_.Command(kStreamStop);  // wakes the waiter
  companion.join();
}

}  // namespace
}  // namespace orvcap_test
