// Lines kept from frame to frame: the capture path leaves window lines that hold what it would
// write, and the engine copies rows it kept. Whatever happened between two frames, a board that
// has run a long stream captures exactly what a board set up afresh in the same state captures;
// of a still picture only the lines whose source changed are written again; and at every size up
// to the largest DIB the engine copies the row it kept while the line's version stays, keeping no
// more than a frame of the destination.
#include <random>
#include <sstream>

#include "board/capture_path.h"
#include "board/content_stamp.h"
#include "board_fixture.h"

namespace orvcap_test {
namespace {

using board::Input;
using board::Picture;
using board::Standard;

struct Size {
  int width, height;
};
constexpr Size kSizes[] = {{640, 480}, {176, 144}, {320, 240},  {40, 30},    {352, 288},
                           {800, 600}, {333, 250}, {1280, 960}, {1920, 1080}};
constexpr Picture kPictures[] = {Picture::Bars, Picture::Pattern, Picture::None};
// The external-in picture of each standard, in window units.
constexpr int kNtscWidth = 320, kNtscHeight = 240, kPalWidth = 370, kPalHeight = 275;
constexpr std::uint8_t kIformComposite = 0x58, kIformSVideo = 0x78;
constexpr std::uint8_t kControlComposite = 0x20;
// The driver's picture settings (0..255), and others.
constexpr std::uint8_t kContrast = 108, kBrightness = 127, kColour = 127;
constexpr std::uint8_t kOtherContrast = 190, kOtherBrightness = 100, kOtherColour = 210;
// The two modes differ only in the bit 0x200.
constexpr std::uint32_t kModeBob = 9, kModeWeave = 0x209;
constexpr std::uint32_t kClipFirst = 24, kClipLast = 280, kNoClipFirst = 0, kNoClipLast = 0xFFFF;
constexpr std::uint8_t kScaleChange = 0x30;
constexpr int kDibCount = 3;  // the last one at an odd address
constexpr int kSteps = 160;
constexpr unsigned kSeeds[] = {1, 2};

// Everything a capture depends on, set on a board from its power-on state or changed step by step.
struct State {
  bool pal = false, composite = true, bob = false, filter = false, controls = false, clip = false, moved = false,
       scaled = false, topDown = false;
  int picture = 0, size = 0, dib = 0;
  std::uint64_t frame = 3;
  std::string Describe() const {
    std::ostringstream s;
    s << (pal ? "pal" : "ntsc") << (composite ? " composite" : " svideo") << " picture " << picture << " size "
      << kSizes[size].width << "x" << kSizes[size].height << " dib " << dib << (bob ? " bob" : " weave")
      << (filter ? " filter" : "") << (controls ? " controls" : "") << (clip ? " clip" : "") << (moved ? " moved" : "")
      << (scaled ? " scaled" : "") << (topDown ? " top-down" : "") << " frame " << frame;
    return s.str();
  }
};

class KeptLines : public BoardTest {
 protected:
  // The sources, and the registers that the state changes from what the set-up writes.
  static void ApplySources(board::Board& b, const State& s) {
    Standard standard = s.pal ? Standard::Pal : Standard::Ntsc;
    b.SetSource(Input::Composite, {kPictures[s.picture], standard});
    b.SetSource(Input::SVideo, {kPictures[(s.picture + 1) % 3], standard});
  }
  void ApplyRegisters(board::Board& b, board::EscapeClient& c, const State& s) {
    board::SetPicture(c, s.controls ? kOtherContrast : kContrast, s.controls ? kOtherBrightness : kBrightness,
                      s.controls ? kOtherColour : kColour, kControlComposite);
    ASSERT_TRUE(c.DecoderWrite(board::reg::kIform, s.composite ? kIformComposite : kIformSVideo).ok());
    ASSERT_TRUE(c.UnitWrite(board::unit::kMode, s.bob ? kModeBob : kModeWeave).ok());
    ASSERT_TRUE(c.UnitWrite(board::unit::kClipFirst, s.clip ? kClipFirst : kNoClipFirst).ok());
    ASSERT_TRUE(c.UnitWrite(board::unit::kClipLast, s.clip ? kClipLast : kNoClipLast).ok());
    board::Window w = b.CaptureWindow();
    ASSERT_TRUE(c.UnitWrite(board::unit::kWindowBase, s.moved ? w.base + 3 * w.pitch : w.base).ok());
    for (std::uint8_t reg : {board::reg::kHscaleLo, board::reg::kVscaleLo}) {
      ASSERT_TRUE(c.DecoderWrite(reg, s.scaled ? scales_[reg] ^ kScaleChange : scales_[reg]).ok());
    }
  }
  void SetUpBoard(board::Board& b, board::EscapeClient& c, const State& s) {
    board::CaptureSetUp setUp;
    setUp.pal = s.pal;
    ASSERT_NE(board::SetUpCapture(c, setUp), 0u);
    ApplyRegisters(b, c, s);
  }
  // The image a capture in state `s` writes into `dib` (at `offset` bytes into its block).
  static std::vector<std::uint8_t> Take(board::EscapeClient& c, Dib& dib, std::uint32_t offset, const State& s) {
    board::CaptureArgs a;
    a.dibWidth = dib.width;
    a.buffer = dib.block.base + offset;
    a.extRight = s.pal ? kPalWidth : kNtscWidth;
    a.extBottom = s.pal ? kPalHeight : kNtscHeight;
    a.dstRight = dib.width;
    a.dstBottom = dib.height;
    a.bottomUp = s.topDown ? 0 : 1;
    a.filter = s.filter ? 1 : 0;
    EXPECT_TRUE(board::SendCapture(c, a).ok());
    const std::uint8_t* image = dib.block.host + offset;
    return {image, image + std::size_t{dib.Stride()} * dib.height};
  }
  Dib& DibOf(int size, int which) {
    Dib*& d = streamDibs_[size][which];
    if (d == nullptr) d = &NewDib(kSizes[size].width, kSizes[size].height, which == kDibCount - 1 ? 1 : 0);
    return *d;
  }
  static std::uint32_t OffsetOf(int which) { return which == kDibCount - 1 ? 1 : 0; }

  void RunStream(unsigned seed, bool pal) {
    // The decoder table's scaling, from a board set up for the standard.
    {
      board::Board reference;
      board::EscapeClient c(reference);
      board::CaptureSetUp setUp;
      setUp.pal = pal;
      ASSERT_NE(board::SetUpCapture(c, setUp), 0u);
      for (std::uint8_t reg : {board::reg::kHscaleLo, board::reg::kVscaleLo}) {
        scales_[reg] = reference.DecoderRegister(reg);
      }
    }
    std::mt19937 random(seed);
    State s;
    s.pal = pal;
    s.frame = nextFrame_;
    Standard standard = pal ? Standard::Pal : Standard::Ntsc;
    board_.PowerOn();
    ApplySources(board_, s);
    SetUpBoard(board_, client_, s);
    for (int step = 0; step < kSteps; ++step) {
      switch (random() % 15) {
        case 0:
        case 1:
          ++s.frame;
          break;
        case 2:
          break;  // the same frame again
        case 3:
          s.filter = !s.filter;
          break;
        case 4:
          s.size = static_cast<int>(random() % std::size(kSizes));
          break;
        case 5:
          s.controls = !s.controls;
          break;
        case 6:
          s.composite = !s.composite;
          break;
        case 7:
          s.picture = (s.picture + 1) % 3;
          ApplySources(board_, s);
          break;
        case 8:
          s.bob = !s.bob;
          break;
        case 9:
          s.clip = !s.clip;
          break;
        case 10:
          s.moved = !s.moved;
          break;
        case 11:
          s.scaled = !s.scaled;
          break;
        case 12:
          board_.PowerOn();
          SetUpBoard(board_, client_, s);
          break;
        case 13:
          s.dib = (s.dib + 1) % kDibCount;
          s.frame += random() % 3;
          break;
        case 14:
          s.topDown = !s.topDown;
          break;
      }
      ApplyRegisters(board_, client_, s);
      GoToFrame(standard, s.frame);
      std::vector<std::uint8_t> got = Take(client_, DibOf(s.size, s.dib), OffsetOf(s.dib), s);

      board::Board fresh;
      board::EscapeClient c(fresh);
      ApplySources(fresh, s);
      SetUpBoard(fresh, c, s);
      Dib& freshDib = NewDib(kSizes[s.size].width, kSizes[s.size].height, 1);
      std::vector<std::uint8_t> want = Take(c, freshDib, OffsetOf(s.dib), s);
      ASSERT_TRUE(got == want) << "seed " << seed << " step " << step << ": " << s.Describe();
      win16::FreeBlock(freshDib.block.base);
      dibs_.pop_back();
    }
    // Far enough on for the other standard's frames to lie after these.
    nextFrame_ = 2 * s.frame + 2;
  }

  Dib* streamDibs_[std::size(kSizes)][kDibCount] = {};
  std::uint64_t nextFrame_ = 3;  // the streams follow each other on the clock
  // Indexed by register number; only the two low scale registers are filled.
  std::uint8_t scales_[board::reg::kCount] = {};
};

TEST_F(KeptLines, AStreamOfChangesCapturesWhatABoardSetUpAfreshCaptures) {
  for (unsigned seed : kSeeds) {
    for (bool pal : {false, true}) {
      RunStream(seed, pal);
      // An ASSERT inside RunStream returns only from RunStream, so without this check the next
      // stream would run on from a half-finished one.
      if (HasFatalFailure()) return;
    }
  }
}

// The samples of one raster line, the black sample after the picture included.
std::vector<std::uint8_t> LineSamples(const board::Raster& r, int line) {
  std::vector<std::uint8_t> samples;
  // Each plane contributes Width() + 1 samples; a raster 640 wide gives 3 * 641 = 1923.
  for (const std::uint8_t* plane : {r.Y(line), r.Cb(line), r.Cr(line)}) {
    samples.insert(samples.end(), plane, plane + r.Width() + 1);
  }
  return samples;
}

struct PictureCase {
  Picture picture;
  Standard standard;
};

class LineStamps : public ::testing::TestWithParam<PictureCase> {};

TEST_P(LineStamps, EveryLineAFrameChangesGetsANewStampAndThoseOfTheStillPictureKeepTheirs) {
  const board::StandardTiming& t = board::TimingOf(GetParam().standard);
  int width = t.activeWidth, height = 2 * t.activeLinesPerField;
  board::TestPatternGenerator g;
  g.Configure(GetParam().picture, width, height);
  board::Raster raster;
  g.DrawBackground(raster);
  int stillLines = height * board::kBandTopNumerator / board::kBandTopDenominator / 2 * 2;
  // Consecutive frames, the same frame again, and a jump.
  for (std::uint64_t frame : {0u, 1u, 2u, 2u, 3u, 90u, 91u}) {
    std::vector<std::vector<std::uint8_t>> before;
    std::vector<std::uint64_t> stamps;
    // The bound is inclusive because the raster has one more line after the picture, the black
    // one.
    for (int line = 0; line <= height; ++line) {
      before.push_back(LineSamples(raster, line));
      stamps.push_back(raster.LineStamp(line));
    }
    board::FrameStamp stamp;
    stamp.frame = frame;
    stamp.fieldMicros[0] = board::FieldStartMicros(GetParam().standard, frame, 0);
    stamp.fieldMicros[1] = board::FieldStartMicros(GetParam().standard, frame, 1);
    g.Render(raster, stamp);
    int changed = 0;
    for (int line = 0; line <= height; ++line) {
      auto index = static_cast<std::size_t>(line);
      // The check goes one way: a line with new samples must get a new stamp, but a line in the
      // band may get one without changing. Only the lines above the band are held to keeping
      // theirs.
      if (LineSamples(raster, line) != before[index]) {
        ++changed;
        EXPECT_NE(raster.LineStamp(line), stamps[index]) << "frame " << frame << " line " << line;
      }
      if (line < stillLines) {
        EXPECT_EQ(raster.LineStamp(line), stamps[index]) << "frame " << frame << " line " << line;
      }
    }
    if (frame != 2) {
      EXPECT_GT(changed, 0) << "frame " << frame;  // the text at least
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PicturesAndStandards, LineStamps,
                         ::testing::Values(PictureCase{Picture::Bars, Standard::Ntsc},
                                           PictureCase{Picture::Pattern, Standard::Pal}),
                         [](const ::testing::TestParamInfo<PictureCase>& param) {
                           return std::string(board::NameOf(param.param.picture)) + board::NameOf(param.param.standard);
                         });

// A raster brought from frame to frame holds, line for line, what a background just drawn and
// brought to that frame once holds: nothing of an earlier element or text stays. Rasters of either
// standard's size, one of a small capture's size (the text at its smallest scale), one so narrow
// that the text ends at its right edge, and a large one.
struct RasterCase {
  const char* name;
  Picture picture;
  int width, height;
};
constexpr RasterCase kRasterCases[] = {
    {"BarsNtsc", Picture::Bars, 640, 480},    {"PatternPal", Picture::Pattern, 768, 576},
    {"BarsSmall", Picture::Bars, 176, 144},   {"PatternTextClipped", Picture::Pattern, 100, 60},
    {"BarsLarge", Picture::Bars, 1500, 1000},
};

void PrintTo(const RasterCase& c, std::ostream* os) { *os << c.name; }

class RenderedFrames : public ::testing::TestWithParam<RasterCase> {};

TEST_P(RenderedFrames, EachFrameHoldsWhatAFreshBackgroundBroughtToItHolds) {
  const RasterCase& c = GetParam();
  board::TestPatternGenerator g;
  g.Configure(c.picture, c.width, c.height);
  board::Raster raster;
  g.DrawBackground(raster);
  // Consecutive frames over more than a pass of the element (which enters at the left, leaves at
  // the right and comes in again), the same frame again, and jumps.
  std::vector<std::uint64_t> frames;
  for (std::uint64_t frame = 0; frame < 80; ++frame) frames.push_back(frame);
  for (std::uint64_t frame : {79u, 81u, 150u, 151u, 9'999u, 10'000u}) frames.push_back(frame);
  for (std::uint64_t frame : frames) {
    board::FrameStamp stamp;
    stamp.frame = frame;
    stamp.fieldMicros[0] = board::FieldStartMicros(Standard::Ntsc, frame, 0);
    stamp.fieldMicros[1] = board::FieldStartMicros(Standard::Ntsc, frame, 1);
    g.Render(raster, stamp);
    board::TestPatternGenerator freshGenerator;
    freshGenerator.Configure(c.picture, c.width, c.height);
    board::Raster fresh;
    freshGenerator.DrawBackground(fresh);
    freshGenerator.Render(fresh, stamp);
    for (int line = 0; line <= c.height; ++line) {
      ASSERT_EQ(LineSamples(raster, line), LineSamples(fresh, line)) << "frame " << frame << " line " << line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PicturesAndSizes, RenderedFrames, ::testing::ValuesIn(kRasterCases),
                         [](const ::testing::TestParamInfo<RasterCase>& param) { return param.param.name; });

// The capture path on its own, with the decoder and unit in the state the driver's set-up leaves.
class WrittenLines : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    ASSERT_NE(board::SetUpCapture(client_, {}), 0u);
    for (std::uint8_t reg = board::reg::kIform; reg < board::reg::kSreset; ++reg) {
      decoder_.Write(reg, board_.DecoderRegister(reg));
    }
    std::uint32_t handle = 0;
    ASSERT_TRUE(unit_.Acquire(handle));
    unit_.Start();
    board::Window placed;
    board::Window w = board_.CaptureWindow();
    ASSERT_TRUE(unit_.SetWindow(w.width, w.height, placed));
    for (std::uint32_t reg = 0; reg < board::unit::kCount; ++reg) {
      ASSERT_TRUE(unit_.WriteRegister(reg, board_.UnitRegister(reg)));
    }
    generator_.Configure(Picture::Bars, timing_.activeWidth, 2 * timing_.activeLinesPerField);
    generator_.DrawBackground(raster_);
  }
  void Render(std::uint64_t frame) {
    board::FrameStamp stamp;
    stamp.frame = frame;
    stamp.fieldMicros[0] = board::FieldStartMicros(Standard::Ntsc, frame, 0);
    stamp.fieldMicros[1] = board::FieldStartMicros(Standard::Ntsc, frame, 1);
    generator_.Render(raster_, stamp);
  }
  void CaptureFrame(std::uint64_t frame) {
    path_.CaptureFrame({&raster_, &timing_, true, true}, decoder_, unit_, frame);
  }
  std::vector<std::uint64_t> Versions() const {
    std::vector<std::uint64_t> v;
    for (std::uint32_t line = 0; line < 2 * unit_.CaptureWindow().height; ++line) v.push_back(unit_.LineVersion(line));
    return v;
  }
  // The raster line frame line `line` of the window takes (the black line for none).
  int SourceLine(std::uint32_t line) const {
    std::int32_t source = path_.Lines(static_cast<int>(line % 2))[line / 2];
    return source < 0 ? raster_.Height() : source;
  }

  const board::StandardTiming& timing_ = board::TimingOf(Standard::Ntsc);
  board::Decoder decoder_;
  board::CaptureUnit unit_;
  board::CapturePath path_;
  board::TestPatternGenerator generator_;
  board::Raster raster_;
};

TEST_F(WrittenLines, OfAStillPictureOnlyTheLinesWhoseSourceChangedAreWrittenAgain) {
  Render(0);
  CaptureFrame(0);
  std::vector<std::uint64_t> first = Versions();
  // A version other than kNoStamp shows that the line has been written at all, without which the
  // comparisons below would prove nothing.
  for (std::uint64_t v : first) ASSERT_NE(v, board::kNoStamp);
  std::vector<std::uint64_t> stamps;
  for (int line = 0; line <= raster_.Height(); ++line) stamps.push_back(raster_.LineStamp(line));

  CaptureFrame(0);
  EXPECT_EQ(Versions(), first) << "the same frame again writes nothing";

  Render(1);
  CaptureFrame(1);
  std::vector<std::uint64_t> second = Versions();
  int written = 0;
  for (std::uint32_t line = 0; line < second.size(); ++line) {
    auto source = static_cast<std::size_t>(SourceLine(line));
    // The equality works both ways: a changed source that is not written and an unchanged one that
    // is written both fail.
    bool sourceChanged = raster_.LineStamp(static_cast<int>(source)) != stamps[source];
    EXPECT_EQ(second[line] != first[line], sourceChanged) << "window line " << line << " from " << source;
    written += second[line] != first[line] ? 1 : 0;
  }
  EXPECT_GT(written, 0);
  // Guards against a generator that stamps every line anew, which the equality above would accept.
  // With 480 window lines, fewer than 120 may be written.
  EXPECT_LT(written, static_cast<int>(second.size()) / 4);

  // Another contrast changes every line's processing: all are written again.
  ASSERT_TRUE(decoder_.Write(board::reg::kContrastLo, 0x40));
  CaptureFrame(1);
  std::vector<std::uint64_t> third = Versions();
  for (std::uint32_t line = 0; line < third.size(); ++line) EXPECT_NE(third[line], second[line]) << line;

  // Command 3 forgets what the window held.
  board::Window placed;
  // The size asked for is the one the window already has; the versions are dropped all the same,
  // and the next capture writes every line although raster and decoder are unchanged.
  ASSERT_TRUE(unit_.SetWindow(unit_.CaptureWindow().width, unit_.CaptureWindow().height, placed));
  for (std::uint64_t v : Versions()) EXPECT_EQ(v, board::kNoStamp);
  CaptureFrame(1);
  for (std::uint64_t v : Versions()) EXPECT_NE(v, board::kNoStamp);
}

// The engine on its own, reading a window whose lines the test writes as the capture path does:
// the pixels, then a new version for each line.
class KeptRows : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kWindowWidth = 320, kWindowHeight = 240;
  static constexpr std::uint16_t kPixelBits = 0x7FFF;  // RGB555
  void SetUp() override {
    std::uint32_t handle = 0;
    ASSERT_TRUE(unit_.Acquire(handle));
    unit_.Start();
    board::Window w;
    ASSERT_TRUE(unit_.SetWindow(kWindowWidth, kWindowHeight, w));
    ASSERT_TRUE(unit_.WriteRegister(board::unit::kWindowBase, w.base));
    ASSERT_TRUE(unit_.WriteRegister(board::unit::kWindowWidth, w.width));
    ASSERT_TRUE(unit_.WriteRegister(board::unit::kWindowHeight, w.height));
    ASSERT_TRUE(unit_.WriteRegister(board::unit::kWindowPitch, w.pitch));
  }
  // Every frame line of the window, pixels that differ from line to line and with `seed`; with
  // `renewed` false the versions stay as they were (memory written behind the writer's back).
  void WriteWindow(std::uint16_t seed, bool renewed) {
    const board::Window& w = unit_.CaptureWindow();
    std::uint16_t* words = unit_.Words();
    for (std::uint32_t line = 0; line < 2 * w.height; ++line) {
      std::uint16_t* out = words + (w.base + std::size_t{line} * w.pitch) / 2;
      for (std::uint32_t x = 0; x < w.width; ++x) {
        out[x] = static_cast<std::uint16_t>((seed + 31 * line + 7 * x) & kPixelBits);
      }
      if (renewed) unit_.LineWritten(line);
    }
  }
  static board::FrameRequest Whole(int width, int height) {
    board::FrameRequest r;
    r.dibWidth = width;
    r.extRight = kWindowWidth, r.extBottom = kWindowHeight;
    r.dstRight = width, r.dstBottom = height;
    r.dstBits = 16, r.srcBits = 16, r.bottomUp = 1, r.filter = 1;
    return r;
  }
  std::vector<std::uint8_t> Take(board::FrameEngine& engine, const board::FrameRequest& r) {
    std::vector<std::uint8_t> dib(board::DibImageBytes(r));
    engine.Transfer(unit_, r, dib.data());
    return dib;
  }

  board::CaptureUnit unit_;
};

// From the capture table's sizes to the largest DIB the engine takes, shrunk and enlarged, rows
// repeated and left out, and the window's own size with and without the filter (the rows then a
// straight copy of their lines): rows are kept while their lines stay, and never more than a row
// for each line of the window, nor more than one frame of the destination.
TEST_F(KeptRows, AtEverySizeALineThatStaysIsCopiedFromItsKeptRowWithinAFrameOfMemory) {
  struct Case {
    Size size;
    bool filter;
  };
  for (Case c : {Case{{176, 144}, true}, Case{{320, 240}, false}, Case{{320, 240}, true}, Case{{640, 480}, true},
                 Case{{1024, 768}, true}, Case{{1280, 960}, true}, Case{{1920, 1080}, true}, Case{{4094, 2049}, true},
                 Case{{4096, 4096}, true}}) {
    Size size = c.size;
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + (c.filter ? " filtered" : ""));
    board::FrameRequest r = Whole(size.width, size.height);
    r.filter = c.filter ? 1 : 0;
    board::FrameEngine engine;
    WriteWindow(1, true);
    Take(engine, r);  // the lines are seen
    Take(engine, r);  // they stayed: their rows are kept
    std::vector<std::uint8_t> kept = Take(engine, r);

    WriteWindow(2, false);
    EXPECT_TRUE(Take(engine, r) == kept) << "a row made again while its line's version stayed";
    WriteWindow(2, true);
    std::vector<std::uint8_t> renewed = Take(engine, r);
    board::FrameEngine fresh;
    EXPECT_TRUE(renewed == Take(fresh, r)) << "a kept row copied after its line changed";
    EXPECT_FALSE(renewed == kept);

    std::size_t rowBytes = 2 * static_cast<std::size_t>(size.width);
    EXPECT_GT(engine.KeptBytes(), 0u);
    EXPECT_LE(engine.KeptBytes(), std::size_t{board::DibImageBytes(r)});
    EXPECT_LE(engine.KeptBytes(), 2 * std::size_t{kWindowHeight} * rowBytes);
  }
}

}  // namespace
}  // namespace orvcap_test
