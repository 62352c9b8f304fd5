// The frame counter and the source time in the picture: read back from captured frames with the
// generator's own font, they show every frame once, a repeated frame and a dropped one.
#include "board/test_pattern.h"
#include "board_fixture.h"

namespace orvcap_test {
namespace {

using board::Picture;
using board::Standard;

// A virtual clock started from the clock's reading (a fast capture's) starts at the first moment
// after it at which frames of both standards begin: a reading of 0, from a clock made a moment
// before, and one a few microseconds later start at the same moment, so that the counter and time
// in the picture do not depend on how quickly the run got there.
TEST(CommonFrameStart, EveryReadingBeforeAMomentGivesThatMoment) {
  constexpr std::uint64_t kCommon = 40'040'000;
  struct Case {
    std::uint64_t reading, start;
  };
  for (Case c : {Case{0, kCommon}, Case{1, kCommon}, Case{3'000, kCommon}, Case{kCommon - 1, kCommon},
                 Case{kCommon, 2 * kCommon}, Case{kCommon + 1, 2 * kCommon}}) {
    const std::uint64_t start = board::CommonFrameStartAfter(c.reading);
    EXPECT_EQ(start, c.start) << c.reading;
    for (Standard standard : {Standard::Pal, Standard::Ntsc}) {
      EXPECT_EQ(board::FrameStartMicros(standard, board::FrameAt(standard, start)), start) << c.reading;
    }
  }
}

TEST_F(BoardTest, EachCaptureShowsTheCounterAndTimeOfTheFrameItHolds) {
  ASSERT_NE(board::SetUpCapture(client_, {}), 0u);
  Dib& dib = NewDib(640, 480);
  std::uint64_t first = board::FrameAt(Standard::Ntsc, base_) + 10;
  auto textAt = [&](std::uint64_t clockFrame) {
    win16::SetVirtualClock(board::FrameStartMicros(Standard::Ntsc, clockFrame) + 5'000);
    EXPECT_TRUE(Capture(dib, false).ok());
    return ReadFrameText(dib);
  };
  auto expected = [](std::uint64_t frame) {
    board::FrameStamp stamp;
    stamp.frame = frame;
    stamp.fieldMicros[0] = board::FieldStartMicros(Standard::Ntsc, frame, 0);
    char text[board::TestPatternGenerator::kTextLength + 1];
    board::TestPatternGenerator::FormatText(stamp, text);
    return std::string(text);
  };
  // At the clock's frame k the latest complete frame is k - 1.
  EXPECT_EQ(textAt(first), expected(first - 1));
  EXPECT_EQ(textAt(first + 1), expected(first));
  EXPECT_EQ(textAt(first + 1), expected(first));      // asked again within the frame: the same
  EXPECT_EQ(textAt(first + 3), expected(first + 2));  // one frame period skipped: one frame missing
  EXPECT_NE(expected(first).substr(0, 6), expected(first + 2).substr(0, 6));
}

TEST(TestPattern, BarsAreTheSeventyFivePercentColoursAndTheTextIsCounterAndTime) {
  board::Ycc white = board::YccFromRgb(191, 191, 191), black = board::YccFromRgb(0, 0, 0);
  EXPECT_EQ(white.y, 180);
  EXPECT_EQ(white.cb, 128);
  EXPECT_EQ(black.y, 16);
  board::Ycc yellow = board::YccFromRgb(191, 191, 0);
  EXPECT_EQ(yellow.y, 161);
  EXPECT_EQ(yellow.cb, 44);
  EXPECT_EQ(yellow.cr, 142);
  board::TestPatternGenerator g;
  g.Configure(Picture::Bars, 768, 576);
  board::Raster bg;
  g.DrawBackground(bg);
  for (int bar = 0; bar < board::kBarCount; ++bar) {
    const board::BarColour& c = board::kBars[bar];
    board::Ycc want = board::YccFromRgb(c.r, c.g, c.b);
    int x = bar * 96 + 48;
    EXPECT_EQ(bg.Y(100)[x], want.y) << c.name;
    EXPECT_EQ(bg.Cb(300)[x], want.cb) << c.name;
    EXPECT_EQ(bg.Cr(431)[x], want.cr) << c.name;
    EXPECT_EQ(bg.Y(500)[x], 16) << "band";
  }
  EXPECT_EQ(bg.Y(10)[768], 16);  // the black sample after the picture

  board::FrameStamp stamp;
  stamp.frame = 1234567;
  stamp.fieldMicros[0] = (3'600'000ull * 2 + 60'000 * 3 + 4'000) * 1000 + 56'000;
  char text[board::TestPatternGenerator::kTextLength + 1];
  board::TestPatternGenerator::FormatText(stamp, text);
  EXPECT_STREQ(text, "234567  02:03:04.056");

  // Half the width a second, from just outside the left edge, wrapping.
  EXPECT_EQ(g.ElementLeft(0), -g.ElementWidth());
  EXPECT_EQ(g.ElementLeft(1'000'000), 384 - g.ElementWidth());
  EXPECT_EQ(g.ElementLeft(2'000'000ull * (768 + 76) / 768 + 1), -g.ElementWidth());
}

}  // namespace
}  // namespace orvcap_test
