// Nothing is allocated per frame: once a capture has set up its mappings, further frames through
// command 4, the stream clock and the frame events allocate nothing. And nothing is drawn before
// it is captured: a board whose inputs are never captured makes no rasters.
#include <atomic>
#include <cstdlib>
#include <new>

#include "board_fixture.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> allocatedBytes{0};
}  // namespace

// The replacements hand out malloc's memory and give it back to free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    allocatedBytes.fetch_add(size, std::memory_order_relaxed);
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace orvcap_test {
namespace {

using namespace escape::engine;

TEST_F(BoardTest, FramesAfterTheFirstAllocateNothing) {
  struct Case {
    bool bob, filter, pal;
    int width, height;
  };
  for (Case c :
       {Case{false, false, false, 640, 480}, Case{true, true, false, 176, 144}, Case{false, true, true, 352, 288}}) {
    board_.PowerOn();
    board_.SetSource(board::Input::Composite,
                     {board::Picture::Bars, c.pal ? board::Standard::Pal : board::Standard::Ntsc});
    board::CaptureSetUp setUp;
    setUp.bob = c.bob;
    setUp.pal = c.pal;
    ASSERT_NE(board::SetUpCapture(client_, setUp), 0u);
    Dib& dib = NewDib(c.width, c.height);
    int events = 0;
    int token = board_.Subscribe([&] { ++events; });
    board::Standard standard = c.pal ? board::Standard::Pal : board::Standard::Ntsc;
    std::uint64_t first = board::FrameAt(standard, win16::ClockMicros()) + 2;
    win16::SetVirtualClock(board::FrameStartMicros(standard, first));
    ASSERT_TRUE(client_.Command(kStreamStart, {{kPalFlag, c.pal ? 1u : 0u}}).ok());
    ASSERT_TRUE(Capture(dib, c.pal, c.filter).ok());  // sets up the mappings
    counting = true;
    allocations = 0;
    bool ok = true;
    for (std::uint64_t frame = first + 1; frame <= first + 10; ++frame) {
      win16::SetVirtualClock(board::FrameStartMicros(standard, frame));
      board_.DeliverDueFrameEvents();
      ok = ok && client_.Command(kStreamTime).ok() && Capture(dib, c.pal, c.filter).ok();
    }
    counting = false;
    EXPECT_TRUE(ok);
    EXPECT_EQ(events, 10);
    EXPECT_EQ(allocations.load(), 0u) << c.width << " x " << c.height;
    board_.Unsubscribe(token);
  }
}

// One plane of the smallest raster a source draws (NTSC's active picture): the board makes none
// until a frame of the source is taken, so that a run that captures nothing (orvcap info) or one
// input does not draw every input's pictures.
TEST_F(BoardTest, NoRasterIsMadeBeforeItsSourceIsCaptured) {
  const board::StandardTiming& ntsc = board::TimingOf(board::Standard::Ntsc);
  const std::size_t plane = static_cast<std::size_t>(ntsc.activeWidth) * 2 * ntsc.activeLinesPerField;
  board::BoardConfig config;
  config.sources[0] = {board::Picture::Bars, board::Standard::Pal};
  config.sources[1] = {board::Picture::Pattern, board::Standard::Ntsc};
  allocatedBytes = 0;
  counting = true;
  {
    board::Board board(config);
    board.SetSource(board::Input::SVideo, {board::Picture::Bars, board::Standard::Pal});
  }
  counting = false;
  EXPECT_LT(allocatedBytes.load(), plane);
}

}  // namespace
}  // namespace orvcap_test
