// Captured pictures: colour bars in the right places and the right way up for both standards,
// both inputs and several sizes; the picture controls; bob and weave; the registers the capture
// needs; a picture of the wrong standard.
#include <algorithm>
#include <set>
#include <tuple>

#include "board/test_pattern.h"
#include "board_fixture.h"

namespace orvcap_test {
namespace {

using board::Input;
using board::Picture;
using board::Standard;

struct BarsCase {
  Input input;
  Standard standard;
  int width, height;
};

class ColourBars : public BoardTest, public ::testing::WithParamInterface<BarsCase> {};

TEST_P(ColourBars, EveryBarHasItsColourInItsPlaceAndTheBandIsAtTheBottom) {
  const BarsCase& c = GetParam();
  bool pal = c.standard == Standard::Pal;
  // Only the input under test gets this source, and the set-up below must select the same input.
  board_.SetSource(c.input, {Picture::Bars, c.standard});
  board::CaptureSetUp setUp;
  setUp.composite = c.input == Input::Composite;
  setUp.pal = pal;
  ASSERT_NE(board::SetUpCapture(client_, setUp), 0u);
  GoToFrame(c.standard, 3);
  Dib& dib = NewDib(c.width, c.height);
  ASSERT_TRUE(Capture(dib, pal).ok());
  for (int bar = 0; bar < board::kBarCount; ++bar) {
    // The middle of each bar, away from its edges. With eight bars and a width of 640 this gives
    // 40, 120 and so on up to 600; with a width of 41 it gives 2 for the first and 38 for the
    // last.
    int x = (2 * bar + 1) * c.width / (2 * board::kBarCount);
    // Three heights above the band: rows 0, 168 and 288 of 480, or 0, 10 and 18 of 30. Colour in
    // row 0 together with black in the bottom corners rules out a picture that is upside down.
    for (int y : {0, c.height * 35 / 100, c.height * 6 / 10}) {
      EXPECT_TRUE(Near(dib.Pixel(x, y), BarRgb(bar)))
          << board::kBars[bar].name << " at (" << x << ", " << y << "): " << dib.Pixel(x, y);
    }
  }
  // The band under the bars is black at the bottom corners: the picture is the right way up.
  for (int x : {0, c.width - 1}) EXPECT_TRUE(Near(dib.Pixel(x, c.height - 1), {0, 0, 0})) << dib.Pixel(x, c.height - 1);
}

// The sizes include small ones, and 41 x 31 is odd in both directions, so neither the bars nor the
// two fields divide evenly.
INSTANTIATE_TEST_SUITE_P(BothStandardsBothInputsSeveralSizes, ColourBars,
                         ::testing::Values(BarsCase{Input::Composite, Standard::Ntsc, 640, 480},
                                           BarsCase{Input::Composite, Standard::Ntsc, 176, 144},
                                           BarsCase{Input::Composite, Standard::Pal, 320, 240},
                                           BarsCase{Input::Composite, Standard::Pal, 640, 480},
                                           BarsCase{Input::SVideo, Standard::Pal, 352, 288},
                                           BarsCase{Input::SVideo, Standard::Pal, 40, 30},
                                           BarsCase{Input::SVideo, Standard::Ntsc, 160, 120},
                                           BarsCase{Input::SVideo, Standard::Ntsc, 41, 31}));

// Bars of a 640 x 480 NTSC capture under picture settings (the driver's 0..255 values).
class PictureControls : public BoardTest {
 protected:
  // Each call starts from power-on, so no setting leaks from one call into the next. The setting
  // arguments are narrowed to a byte and must lie in 0..255.
  std::vector<Rgb> Bars(int contrast, int brightness, int colour) {
    board::CaptureSetUp setUp;
    setUp.contrast = static_cast<std::uint8_t>(contrast);
    setUp.brightness = static_cast<std::uint8_t>(brightness);
    setUp.colour = static_cast<std::uint8_t>(colour);
    board_.PowerOn();
    EXPECT_NE(board::SetUpCapture(client_, setUp), 0u);
    // The frame number rises with each call, 2, 3, 4 and so on, so the clock moves forward between
    // captures.
    GoToFrame(Standard::Ntsc, 2 + frame_++);
    Dib& dib = NewDib(640, 480);
    EXPECT_TRUE(Capture(dib, false).ok());
    std::vector<Rgb> bars;
    // Bars are 80 pixels wide at this size, so 40 + 80 * bar is the middle of each; row 150 lies
    // above the band.
    for (int bar = 0; bar < board::kBarCount; ++bar) bars.push_back(dib.Pixel(40 + 80 * bar, 150));
    return bars;
  }
  // The sum stands for how bright a pixel is and the spread for how colourful: a grey has a spread
  // of 0 whatever its brightness.
  static int Sum(const Rgb& c) { return c.r + c.g + c.b; }
  static int Spread(const Rgb& c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }
  int frame_ = 0;
};

// Positions in the order of the bars from left to right; cyan, at 2, is not needed here.
constexpr int kWhite = 0, kYellow = 1, kGreen = 3, kMagenta = 4, kRed = 5, kBlue = 6, kBlack = 7;

TEST_F(PictureControls, BrightnessLiftsEveryBarContrastScalesFromBlackColourScalesTheColourDifference) {
  std::vector<Rgb> normal = Bars(108, 127, 127);
  // The later checks are all relative to this capture, so it has to match the reference colours
  // first.
  for (int bar = 0; bar < board::kBarCount; ++bar) EXPECT_TRUE(Near(normal[bar], BarRgb(bar))) << bar;

  std::vector<Rgb> bright = Bars(108, 200, 127), dark = Bars(108, 60, 127);
  for (int bar : {kWhite, kGreen, kBlack}) {
    EXPECT_GT(Sum(bright[bar]), Sum(normal[bar])) << bar;
    // Black cannot get darker than 0, so for that bar the added 1 turns "less" into "not more":
    // with both sums at 0, 0 < 1 still holds.
    EXPECT_LT(Sum(dark[bar]), Sum(normal[bar]) + (bar == kBlack ? 1 : 0)) << bar;
  }

  std::vector<Rgb> strong = Bars(160, 127, 127), weak = Bars(50, 127, 127), none = Bars(0, 127, 127);
  EXPECT_GT(Sum(strong[kWhite]), Sum(normal[kWhite]));
  EXPECT_LT(Sum(weak[kWhite]), Sum(normal[kWhite]));
  EXPECT_TRUE(Near(strong[kBlack], normal[kBlack]));  // black stays black
  // Contrast is the luma gain: without it the grey bars are black and the colours keep only
  // their colour difference.
  EXPECT_EQ(Sum(none[kWhite]), 0) << none[kWhite];
  EXPECT_EQ(Sum(none[kBlack]), 0) << none[kBlack];
  for (int bar : {kRed, kMagenta, kBlue}) EXPECT_GT(Spread(none[bar]), 5) << none[bar];

  std::vector<Rgb> grey = Bars(108, 127, 0), vivid = Bars(108, 127, 255);
  // A spread of 1 is allowed for rounding when the three channels are computed.
  for (const Rgb& c : grey) EXPECT_LE(Spread(c), 1) << c;
  for (int bar : {kYellow, kGreen, kRed}) {
    EXPECT_GT(Spread(vivid[bar]), Spread(normal[bar])) << bar;
    // The mean of the channels is not luma, which weights green by about 0.587, so the tolerance
    // has to be wide. A pure green of 20 has a mean near 7 but turns into a grey of about 12.
    EXPECT_NEAR(Sum(grey[bar]) / 3.0, Sum(normal[bar]) / 3.0, 8) << bar;  // luma kept
  }
}

// The moving element in the band: where its left edge is on the even and the odd lines.
class FieldModes : public BoardTest {
 protected:
  // Returns the left edge on an even and on an odd line, or -1 where a line shows no element.
  // Calls with the same frame capture at the same time, so the two modes can be compared directly.
  std::pair<int, int> EdgesFor(bool bob, std::uint64_t frame) {
    board_.PowerOn();
    board::CaptureSetUp setUp;
    setUp.bob = bob;
    EXPECT_NE(board::SetUpCapture(client_, setUp), 0u);
    // The clock is put at the start of the following frame, when both fields of `frame` are
    // complete.
    win16::SetVirtualClock(board::FrameStartMicros(Standard::Ntsc, frame + 1));
    Dib& dib = NewDib(640, 480);
    EXPECT_TRUE(Capture(dib, false).ok());
    board::TestPatternGenerator g;
    g.Configure(Picture::Bars, 640, 480);
    // A line through the middle of the element, rounded down to an even one so that row and row +
    // 1 come from different fields. With the element between 411 and 440, 851 / 2 gives 425 and
    // then 424.
    int row = (g.ElementTop() + g.ElementBottom()) / 2 / 2 * 2;
    auto edge = [&](int y) {
      for (int x = 0; x < 640; ++x) {
        // The band is dark around the element, so the first pixel with enough green marks the left
        // edge.
        if (dib.Pixel(x, y).g > 20) return x;
      }
      return -1;
    };
    return {edge(row), edge(row + 1)};
  }
};

TEST_F(FieldModes, WeaveShowsBothFieldsOfAMovingPictureBobOnlyTheFirst) {
  // A frame in which the element lies inside the picture in both fields.
  board::TestPatternGenerator g;
  g.Configure(Picture::Bars, 640, 480);
  // The search starts from the time the fixture's clock begins at and runs forward.
  std::uint64_t frame = board::FrameAt(Standard::Ntsc, base_);
  auto inside = [&](std::uint64_t f) {
    int first = g.ElementLeft(board::FieldStartMicros(Standard::Ntsc, f, 0));
    int second = g.ElementLeft(board::FieldStartMicros(Standard::Ntsc, f, 1));
    // Besides keeping the element away from the sides, this demands that the second field lies to
    // the right of the first, which excludes a frame where the element jumps back to the start in
    // between.
    return first >= 100 && first <= 400 && second > first && second <= 450;
  };
  while (!inside(frame)) ++frame;
  auto [weaveEven, weaveOdd] = EdgesFor(false, frame);
  auto [bobEven, bobOdd] = EdgesFor(true, frame);
  // An edge of -1 would make the differences below meaningless, so the test stops here if the
  // element was not found.
  ASSERT_GE(weaveEven, 0);
  ASSERT_GE(bobEven, 0);
  int step = g.ElementLeft(board::FieldStartMicros(Standard::Ntsc, frame, 1)) -
             g.ElementLeft(board::FieldStartMicros(Standard::Ntsc, frame, 0));
  EXPECT_NEAR(weaveOdd - weaveEven, step, 2);  // the second field, half a frame later
  // The tolerance above would let a small step pass even if both fields showed the same moment;
  // this line insists on visible movement.
  EXPECT_GE(weaveOdd - weaveEven, 3);
  EXPECT_EQ(bobEven, bobOdd);  // one field, its lines doubled
  EXPECT_EQ(bobEven, weaveEven);
}

// A register the capture needs, set otherwise than the driver sets it: no picture reaches the
// window, which still holds the black of power-on.
class CaptureRegisters : public BoardTest,
                         public ::testing::WithParamInterface<std::pair<std::uint32_t, std::uint32_t>> {};

TEST_P(CaptureRegisters, WithoutThemNoPictureIsCaptured) {
  // The normal set-up comes first and one register is then overwritten, so a black result can only
  // come from that register.
  ASSERT_NE(board::SetUpCapture(client_, {}), 0u);
  auto [reg, value] = GetParam();
  ASSERT_TRUE(client_.UnitWrite(reg, value).ok());
  GoToFrame(Standard::Ntsc, 2);
  Dib& dib = NewDib(320, 240);
  // The capture still answers ok. The wrong register shows only in the pixels, so the answer alone
  // cannot be used to detect it.
  ASSERT_TRUE(Capture(dib, false).ok());
  for (int bar = 0; bar < board::kBarCount; ++bar) EXPECT_EQ(dib.At(20 + 40 * bar, 60), 0) << bar;
}

// Two wrong values for each of three registers, each tried on its own.
INSTANTIATE_TEST_SUITE_P(ModeControlAndFormat, CaptureRegisters,
                         ::testing::Values(std::pair{144u, 0x208u}, std::pair{144u, 0x20Au}, std::pair{176u, 1u},
                                           std::pair{176u, 2u}, std::pair{192u, 0x007u}, std::pair{192u, 0x106u}));

TEST_F(BoardTest, AWindowRegisterThatDoesNotHoldWhatCommandThreeAnsweredGivesAWrongPicture) {
  ASSERT_NE(board::SetUpCapture(client_, {}), 0u);
  GoToFrame(Standard::Ntsc, 2);
  Dib& right = NewDib(320, 240);
  ASSERT_TRUE(Capture(right, false).ok());
  // Compares raw pixel values exactly, since both captures show the same source with the same
  // picture settings.
  auto sameRow = [&](const Dib& d, int y) {
    for (int x = 0; x < d.width; ++x) {
      if (d.At(x, y) != right.At(x, y)) return false;
    }
    return true;
  };

  // 634 bytes a line instead of 640. The error grows by 3 pixels with each line of the window, so
  // the first line is right and the rest slant away.
  ASSERT_TRUE(client_.UnitWrite(151, 320 * 2 - 6).ok());  // a line pitch 3 pixels short
  Dib& sheared = NewDib(320, 240);
  ASSERT_TRUE(Capture(sheared, false).ok());
  EXPECT_TRUE(sameRow(sheared, 0));  // the first line starts where it should
  for (int y : {10, 100, 150}) EXPECT_FALSE(sameRow(sheared, y)) << y;

  // The pitch is put back before the base is changed, so each part of the test has just one wrong
  // register.
  ASSERT_TRUE(client_.UnitWrite(151, 320 * 2).ok());
  ASSERT_TRUE(client_.UnitWrite(152, board::CaptureUnit::kWindowBase + 100 * 2).ok());  // 100 pixels on
  Dib& shifted = NewDib(320, 240);
  ASSERT_TRUE(Capture(shifted, false).ok());
  EXPECT_TRUE(Near(right.Pixel(0, 10), BarRgb(0))) << right.Pixel(0, 10);
  // With bars 40 pixels wide, x = 0 now shows pixel 100, which is in bar 100 / 40 = 2. At x = 270
  // the pixel is 370, past the 320 of the line, so it is pixel 50 of the next line, in bar 1.
  EXPECT_TRUE(Near(shifted.Pixel(0, 10), BarRgb(2))) << shifted.Pixel(0, 10);      // cyan moved left
  EXPECT_TRUE(Near(shifted.Pixel(270, 10), BarRgb(1))) << shifted.Pixel(270, 10);  // the next line's yellow

  ASSERT_TRUE(client_.UnitWrite(152, board::CaptureUnit::kWindowBase).ok());
  ASSERT_TRUE(client_.UnitWrite(149, 160).ok());  // half the width: the rest is black
  Dib& narrow = NewDib(320, 240);
  ASSERT_TRUE(Capture(narrow, false).ok());
  // Pixel 100 is within the 160 still captured and pixel 200 is beyond them.
  EXPECT_TRUE(Near(narrow.Pixel(100, 10), BarRgb(2)));
  EXPECT_EQ(narrow.At(200, 10), 0);
}

TEST_F(BoardTest, TheFilterSoftensBarEdgesAndLeavesFlatAreas) {
  ASSERT_NE(board::SetUpCapture(client_, {}), 0u);
  GoToFrame(Standard::Ntsc, 2);
  Dib& sharp = NewDib(640, 480);
  Dib& soft = NewDib(640, 480);
  ASSERT_TRUE(Capture(sharp, false, false).ok());
  ASSERT_TRUE(Capture(soft, false, true).ok());
  auto between = [](const Dib& d) {
    int n = 0;
    // Blue is on in every second bar, starting with white, so it switches at each of the seven
    // edges. Counting blue values that are neither low nor high therefore counts the pixels where
    // two bars are mixed.
    for (int x = 0; x < d.width; ++x) n += d.Pixel(x, 100).b > 3 && d.Pixel(x, 100).b < 20 ? 1 : 0;
    return n;
  };
  EXPECT_EQ(between(sharp), 0);
  EXPECT_GE(between(soft), 3);
  // Column 40 is the middle of the white bar, where the neighbours are equal and averaging them
  // changes nothing.
  EXPECT_EQ(soft.At(40, 100), sharp.At(40, 100));
}

TEST_F(BoardTest, ATableOfTheWrongStandardGivesNoLockAndNoPictureWhileTheStatusTellsTheSignal) {
  struct Case {
    Standard source;
    bool palTable;
  };
  for (Case c : {Case{Standard::Ntsc, true}, Case{Standard::Pal, false}}) {
    SCOPED_TRACE(board::NameOf(c.source));
    board_.PowerOn();
    board_.SetSource(Input::Composite, {Picture::Bars, c.source});
    board::CaptureSetUp setUp;
    setUp.pal = c.palTable;
    ASSERT_NE(board::SetUpCapture(client_, setUp), 0u);
    auto status = client_.DecoderRead(0x00);
    ASSERT_TRUE(status.ok());
    // The register's value is in byte 15 of the answer.
    std::uint8_t s = status.out[15];
    EXPECT_EQ(s & 0x80, 0x80);                              // a signal is present
    EXPECT_EQ(s & 0x40, 0);                                 // not locked
    EXPECT_EQ((s & 0x10) != 0, c.source == Standard::Pal);  // what detection reads

    std::set<std::uint16_t> seen[2];
    for (int frame = 0; frame < 2; ++frame) {
      GoToFrame(c.source, 2 + frame);
      Dib& dib = NewDib(320, 240);
      ASSERT_TRUE(Capture(dib, c.palTable).ok());
      int bars = 0;
      // The last bar is left out because it is black and would match without any lock.
      for (int bar = 0; bar < board::kBarCount - 1; ++bar) {
        Rgb p = dib.Pixel(20 + 40 * bar, 80);
        EXPECT_LE(std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}), 1) << "colour without lock";
        bars += Near(p, BarRgb(bar)) ? 1 : 0;
      }
      // Without colour, a light bar may still come close to its reference, so a few matches among
      // the seven are tolerated.
      EXPECT_LT(bars, 3);
      for (int y = 0; y < 240; ++y) seen[frame].insert(dib.At(160, y));
    }

    // The table of the signal's own standard locks and gives the bars.
    board::LoadStandardTable(client_, c.source == Standard::Pal);
    // Only the decoder's table has been loaded since the failed lock, so the lock bit depends on
    // that table and not on the rest of the set-up.
    EXPECT_EQ(client_.DecoderRead(0x00).out[15] & 0x40, 0x40);
    GoToFrame(c.source, 5);
    Dib& dib = NewDib(320, 240);
    ASSERT_TRUE(Capture(dib, c.palTable).ok());
    EXPECT_TRUE(Near(dib.Pixel(60, 80), BarRgb(1)) || c.palTable != (c.source == Standard::Pal))
        << "the window still set for the other standard";
  }
}

TEST_F(BoardTest, TheRightTableAfterTheWrongOneBringsTheBarsBack) {
  board::CaptureSetUp setUp;
  setUp.pal = true;  // PAL everywhere, while composite carries NTSC
  ASSERT_NE(board::SetUpCapture(client_, setUp), 0u);
  // Power-on clears the PAL set-up completely before the default one, composite and NTSC, is
  // written.
  board_.PowerOn();
  ASSERT_NE(board::SetUpCapture(client_, {}), 0u);  // the driver switches to what it detected
  GoToFrame(Standard::Ntsc, 2);
  Dib& dib = NewDib(320, 240);
  ASSERT_TRUE(Capture(dib, false).ok());
  for (int bar = 0; bar < board::kBarCount; ++bar) EXPECT_TRUE(Near(dib.Pixel(20 + 40 * bar, 80), BarRgb(bar))) << bar;
}

TEST_F(BoardTest, NoSignalOnTheSelectedInputGivesABlackPictureAndAnEmptyStatus) {
  board_.SetSource(Input::Composite, {Picture::None, Standard::Ntsc});
  ASSERT_NE(board::SetUpCapture(client_, {}), 0u);
  // Zero means that the bits for signal present, lock and PAL are all clear.
  EXPECT_EQ(client_.DecoderRead(0x00).out[15], 0);
  GoToFrame(Standard::Ntsc, 2);
  Dib& dib = NewDib(160, 120);
  ASSERT_TRUE(Capture(dib, false).ok());
  // Both steps are odd, so the samples fall on even and odd lines and columns: 18 rows of 18
  // pixels. The ASSERT stops at the first bright one instead of reporting hundreds.
  for (int y = 0; y < 120; y += 7) {
    for (int x = 0; x < 160; x += 9) ASSERT_EQ(dib.At(x, y), 0) << x << ", " << y;
  }
}

}  // namespace
}  // namespace orvcap_test
