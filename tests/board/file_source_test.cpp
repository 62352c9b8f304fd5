// A video file or still image on the composite input: the pictures made at test time with
// ffmpeg, played on the virtual clock, captured through the board's escapes and read back as the
// decoder model and the file's own timing say they should be.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>
#include <tuple>

extern "C" {
#include <libavutil/frame.h>
}

#include "board/file_source_check.h"
#include "board/media/file_source.h"
#include "board/media/picture_converter.h"
#include "board/pixel_path.h"
#include "board_fixture.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/test_media.h"
#include "win16/mmsystem/clock.h"

namespace orvcap_test {
namespace {

using board::Fit;
using board::Input;
using board::Picture;
using board::Standard;
using board::Ycc;
using orvcap_test::MakeFlatClip;
using orvcap_test::MakeMedia;

constexpr int kWidth = 640, kHeight = 480;

// The RGB555 the decoder model gives for a Y'CbCr sample under the board's present registers.
std::uint16_t ModelRgb555(const board::Board& hardware, Ycc c) {
  board::Decoder model;
  for (std::uint8_t reg = board::reg::kIform; reg < board::reg::kSreset; ++reg) {
    model.Write(reg, hardware.DecoderRegister(reg));
  }
  board::DecodeParams params = board::MakeDecodeParams(model.Controls(), true);
  std::uint16_t out = 0;
  board::DecodeToRgb555(&c.y, &c.cb, &c.cr, 1, params, &out);
  return out;
}

class FileSourceTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    if (!orvcap_test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg makes the test media";
  }
  std::string Media(const std::string& name) const { return dir_.File(name); }
  void Play(const std::string& path, Standard standard, bool loop = false, Fit fit = Fit::Aspect) {
    board_.SetSource(Input::Composite, {Picture::File, standard, board::FileInput{path, loop, fit, true}});
  }
  void SetUpCapture(Standard standard, bool bob = false, std::uint8_t contrast = 108, std::uint8_t brightness = 127,
                    std::uint8_t colour = 127) {
    board::CaptureSetUp setUp;
    setUp.pal = standard == Standard::Pal;
    setUp.bob = bob;
    setUp.contrast = contrast;
    setUp.brightness = brightness;
    setUp.colour = colour;
    board_.PowerOn();
    ASSERT_NE(board::SetUpCapture(client_, setUp), 0u);
  }
  // Captures frame `m` of the signal, counted from the test's start; the first frame taken is the
  // source's start.
  Dib& Take(Standard standard, std::uint64_t m) {
    GoToFrame(standard, m + 1);
    Dib& dib = NewDib(kWidth, kHeight);
    EXPECT_TRUE(Capture(dib, standard == Standard::Pal).ok());
    return dib;
  }
  bool SignalPresent() { return escape::GetBits(board_.DecoderStatus(), board::reg::kPres) != 0; }

  orvcap_test::TempDir dir_;
};

struct FlatCase {
  Ycc colour;
  std::uint8_t contrast, brightness, saturation;
};

class FlatColours : public FileSourceTest, public ::testing::WithParamInterface<FlatCase> {};

TEST_P(FlatColours, ComeOutAsTheDecoderModelGivesThemUnderThePictureControls) {
  const FlatCase& c = GetParam();
  std::string path = Media("flat.mkv");
  ASSERT_TRUE(MakeFlatClip(path, 320, 240, "25", 2, std::to_string(c.colour.y), c.colour.cb, c.colour.cr));
  Play(path, Standard::Pal);
  SetUpCapture(Standard::Pal, false, c.contrast, c.brightness, c.saturation);
  Dib& dib = Take(Standard::Pal, 0);
  std::uint16_t expected = ModelRgb555(board_, c.colour);
  for (auto [x, y] : {std::pair{320, 240}, std::pair{100, 100}, std::pair{540, 381}}) {
    EXPECT_EQ(dib.At(x, y), expected) << dib.Pixel(x, y) << " for " << Unpack(expected) << " at " << x << "," << y;
  }
  // The settings reach the picture: the same colour under the neutral settings differs.
  if (c.contrast != 108 || c.brightness != 127 || c.saturation != 127) {
    SetUpCapture(Standard::Pal);
    EXPECT_NE(Take(Standard::Pal, 1).At(320, 240), dib.At(320, 240));
  }
}

INSTANTIATE_TEST_SUITE_P(
    ColoursAndSettings, FlatColours,
    ::testing::Values(FlatCase{{100, 90, 160}, 108, 127, 127}, FlatCase{{180, 60, 110}, 108, 127, 127},
                      FlatCase{{60, 200, 120}, 108, 127, 127}, FlatCase{{100, 90, 160}, 108, 200, 127},
                      FlatCase{{100, 90, 160}, 108, 40, 127}, FlatCase{{180, 60, 110}, 170, 127, 127},
                      FlatCase{{60, 200, 120}, 108, 127, 230}, FlatCase{{60, 200, 120}, 108, 127, 20}));

// Pictures told apart by their luma: picture N of a clip is flat at 40 + 16 (N mod 10).
constexpr int kLevels = 10;
int LumaOf(int picture) { return 40 + 16 * (picture % kLevels); }

class PicturePerField : public FileSourceTest {
 protected:
  // Which picture a pixel shows, or -1.
  int PictureAt(const Dib& dib, int x, int y) {
    for (int n = 0; n < kLevels; ++n) {
      if (dib.At(x, y) == ModelRgb555(board_, {static_cast<std::uint8_t>(LumaOf(n)), 128, 128})) return n;
    }
    return -1;
  }
};

struct FieldCase {
  const char* rate;
  bool bob;
  int evenStep, oddStep, oddOffset;  // frame m: even lines picture evenStep m, odd oddStep m + oddOffset
};

class FieldTiming : public PicturePerField, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldTiming, EachFieldCarriesThePictureDueAtItsTime) {
  const FieldCase& c = GetParam();
  // NUT keeps the clip's own time base, so the pictures fall exactly on the NTSC fields.
  std::string path = Media("levels.nut");
  ASSERT_TRUE(MakeFlatClip(path, 320, 240, c.rate, 20, "40+16*mod(N\\," + std::to_string(kLevels) + ")", 128, 128));
  Play(path, Standard::Ntsc);
  SetUpCapture(Standard::Ntsc, c.bob);
  for (int m = 0; m < 4; ++m) {
    Dib& dib = Take(Standard::Ntsc, static_cast<std::uint64_t>(m));
    EXPECT_EQ(PictureAt(dib, 320, 200), c.evenStep * m % kLevels) << "frame " << m << " even lines";
    EXPECT_EQ(PictureAt(dib, 320, 201), (c.oddStep * m + c.oddOffset) % kLevels) << "frame " << m << " odd lines";
  }
}

INSTANTIATE_TEST_SUITE_P(RatesAndModes, FieldTiming,
                         ::testing::Values(FieldCase{"60000/1001", false, 2, 2,
                                                     1},  // weave: the two fields from two pictures
                                           FieldCase{"60000/1001", true, 2, 2, 0},   // bob: one picture
                                           FieldCase{"30000/1001", false, 1, 1, 0},  // a new picture every second field
                                           FieldCase{"30000/1001", true, 1, 1, 0}));

// Each field of a file's signal, read from the source itself: which picture of a counting clip
// it carries and whether the wire has a signal then. Pictures last what the file says: their
// timestamps, or where a stream has none, each picture's own duration; the last lasts its
// duration to the field, after which the signal is lost and the fields are black.
struct DurationCase {
  const char* name;
  Standard standard;
  int fieldUnits;              // a field period, in the units of the durations
  std::vector<int> durations;  // each picture's, in order
  bool (*make)(const std::string& path);
};

// The frame on the wire now under the real clock, once it is complete (waiting for its end).
std::uint64_t CompletedFrameOnTheWire(Standard standard) {
  const std::uint64_t now = win16::ClockMicros();
  const std::uint64_t frame = board::FrameAt(standard, now);
  std::this_thread::sleep_for(std::chrono::microseconds(board::FrameStartMicros(standard, frame + 1) - now));
  return frame;
}

// The code a counting clip's picture carries on the lines of parity `parity` of a raster it
// fills; 0 for black.
int FieldCode(const board::Raster& raster, int parity) {
  const std::uint8_t* y = raster.Y(raster.Height() / 4 * 2 + parity);
  int code = 0;
  for (int bit = 0; bit < orvcap_test::kCodeBits; ++bit) {
    if (y[(2 * bit + 1) * raster.Width() / (2 * orvcap_test::kCodeBits)] > 128) code |= 1 << bit;
  }
  return code;
}

class PictureDurations : public FileSourceTest, public ::testing::WithParamInterface<DurationCase> {};

TEST_P(PictureDurations, EachFieldCarriesThePictureItsTimeFallsInAndTheSignalEndsWithTheLast) {
  const DurationCase& c = GetParam();
  if (c.name == std::string("pulldown") && !orvcap_test::HaveProgram("x264"))
    GTEST_SKIP() << "x264 writes 3:2 pulldown";
  std::string path = Media(c.name);
  ASSERT_TRUE(c.make(path));
  board::FileSource source;
  host::Status started = source.Start(board::FileInput{path, false, Fit::Stretch, true}, c.standard, 1);
  ASSERT_TRUE(started) << started.error().Message();
  const board::StandardTiming& timing = board::TimingOf(c.standard);
  board::Raster raster;
  raster.Resize(timing.activeWidth, 2 * timing.activeLinesPerField);
  int end = 0;
  for (int d : c.durations) end += d;
  const std::uint64_t origin = board::FrameAt(c.standard, win16::ClockMicros());
  const int fields = end / c.fieldUnits + 4;
  for (int k = 0; k < fields; k += 2) {
    const std::uint64_t frame = origin + static_cast<std::uint64_t>(k / 2);
    source.LoadFrame(frame, raster);
    for (int parity = 0; parity < 2; ++parity) {
      const int time = (k + parity) * c.fieldUnits;
      int picture = 0;
      for (int start = c.durations[0]; picture + 1 < static_cast<int>(c.durations.size()) && start <= time;
           start += c.durations[static_cast<std::size_t>(++picture)]) {
      }
      const bool signal = time < end;
      EXPECT_EQ(FieldCode(raster, parity), signal ? picture : 0) << "field " << k + parity;
      EXPECT_EQ(source.SignalAt(board::FieldStartMicros(c.standard, frame, parity)), signal) << "field " << k + parity;
    }
  }
  EXPECT_EQ(source.Report(0).repeated, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PictureDurations,
    ::testing::Values(
        // The end exactly at the start of a field, and within one.
        DurationCase{"exact_end.mkv",
                     Standard::Pal,
                     1,
                     {2, 2, 2, 2, 2, 2},
                     [](const std::string& path) { return orvcap_test::MakeCountingClip(path, 320, 240, "25", 6); }},
        DurationCase{"end_within_a_field.nut",
                     Standard::Pal,
                     12,
                     {25, 25, 25, 25, 25},
                     [](const std::string& path) { return orvcap_test::MakeCountingClip(path, 320, 240, "24", 5); }},
        DurationCase{
            "ntsc_exact_end.nut",
            Standard::Ntsc,
            1,
            {2, 2, 2},
            [](const std::string& path) { return orvcap_test::MakeCountingClip(path, 320, 240, "30000/1001", 3); }},
        // A bare H.264 stream with B-frames has no timestamps at all; with x264's frame doubling
        // and tripling ("64" pulldown) its pictures last 5 and 7.5 NTSC fields in turn, where the
        // stream's rate would give each 4.7.
        DurationCase{"pulldown.264",
                     Standard::Ntsc,
                     2,
                     {10, 15, 10, 15, 10, 15, 10, 15},
                     [](const std::string& path) {
                       return orvcap_test::MakeX264Stream(path,
                                                          "-f lavfi -i \"nullsrc=s=320x240:r=24000/1001," +
                                                              orvcap_test::CountingBars() +
                                                              ",format=yuv420p\" -frames:v 8",
                                                          "--pulldown 64 --fps 24000/1001 --bframes 2 --qp 10");
                     }},
        // A GIF at a variable rate: each picture's own delay, in hundredths of a second, the
        // last one's too.
        DurationCase{"variable.gif",
                     Standard::Pal,
                     2,
                     {8, 24, 16, 6, 30},
                     [](const std::string& path) {
                       return orvcap_test::MakeMedia(
                           path,
                           "-f lavfi -i \"nullsrc=s=320x240:r=100," + orvcap_test::CountingBars() +
                               ",setpts='if(eq(N,0),0,if(eq(N,1),8,if(eq(N,2),32,if(eq(N,3),48,54))))'\"",
                           "-frames:v 5 -fps_mode vfr -final_delay 30");
                     }}),
    [](const auto& test) {
      std::string n = test.param.name;
      return n.substr(0, n.find('.'));
    });

// Under the real clock a file that takes longer to decode than it plays (a picture of 8192 x 6144
// samples every frame, on one decoder thread) is taken as the board takes it, at the end of each
// frame: every field the source writes is the picture due at its time, a field it has not made
// leaves the one before and is counted, new pictures keep coming instead of the wire freezing on
// the first, and the signal ends at the field where the last picture does.
TEST_F(FileSourceTest, UnderTheRealClockADecoderSlowerThanTheFileKeepsUpWithTheWireAndCountsWhatItRepeats) {
  // Ten pictures made once, their packets copied over and over: a clip of 260 frames, 10.4 s, so
  // that its second half shows whether new pictures still come however loaded the machine is.
  constexpr std::uint64_t kClipFrames = 260;
  std::string ten = Media("ten.nut"), path = Media("heavy.nut");
  ASSERT_TRUE(MakeMedia(
      ten, "-f lavfi -i \"nullsrc=s=64x48:r=25," + orvcap_test::CountingBars() + ",scale=8192:6144:flags=neighbor\"",
      "-frames:v 10 -c:v png"));
  ASSERT_TRUE(MakeMedia(path, "-stream_loop 25 -i '" + ten + "'", "-c copy"));
  win16::SetClockMode(win16::ClockMode::Real);
  board::FileSource source;
  host::Status started = source.Start(board::FileInput{path, false, Fit::Stretch, true}, Standard::Pal, 1);
  ASSERT_TRUE(started) << started.error().Message();
  const board::StandardTiming& timing = board::TimingOf(Standard::Pal);
  board::Raster raster;
  raster.Resize(timing.activeWidth, 2 * timing.activeLinesPerField);

  constexpr std::uint64_t kFrames = kClipFrames + 15;
  constexpr std::uint64_t kSecondHalf = kClipFrames / 2;
  std::uint64_t origin = 0, repeats = 0, repeatedInClip = 0;
  int shown[2] = {-1, -1}, freshLater = 0;
  std::uint64_t stamps[2] = {0, 0};
  for (std::uint64_t i = 0; i < kFrames; ++i) {
    const std::uint64_t frame = CompletedFrameOnTheWire(Standard::Pal);
    if (i == 0) origin = frame;
    const std::uint64_t m = frame - origin;
    if (m >= kFrames) break;
    source.LoadFrame(frame, raster);
    for (int parity = 0; parity < 2; ++parity) {
      const int line = raster.Height() / 4 * 2 + parity;
      const bool fresh = raster.LineStamp(line) != stamps[parity];
      stamps[parity] = raster.LineStamp(line);
      const int code = FieldCode(raster, parity);
      if (fresh) {
        // At 25 pictures a second both fields of frame m carry picture m; after the end, black.
        EXPECT_EQ(code, m < kClipFrames ? static_cast<int>(m % 10) : 0) << "frame " << m << " field " << parity;
        if (m >= kSecondHalf && m < kClipFrames) ++freshLater;
      } else {
        EXPECT_EQ(code, shown[parity]) << "frame " << m << " field " << parity;
        if (m < kClipFrames) ++repeats;
      }
      shown[parity] = code;
    }
    if (m + 1 == kClipFrames) repeatedInClip = source.Report(win16::ClockMicros()).repeated;
  }
  EXPECT_GT(repeats, 0u) << "the decoder kept up with the file";
  EXPECT_EQ(repeatedInClip, repeats);
  // New pictures still come in the clip's second half, both fields of one at least: the lag does
  // not grow without end.
  EXPECT_GE(freshLater, 2) << repeats << " fields repeated";
  // The last picture ends with field 2 x 260, however far the thread had gone to find that out.
  EXPECT_TRUE(source.SignalAt(board::FieldStartMicros(Standard::Pal, origin + kClipFrames - 1, 1)));
  EXPECT_FALSE(source.SignalAt(board::FieldStartMicros(Standard::Pal, origin + kClipFrames, 0)));
  EXPECT_TRUE(source.Report(win16::ClockMicros()).signalLost);
}

// Under the real clock a 1280 x 720 clip at 50 frames/s on PAL, a picture for every field, is
// decoded in time on the decoder threads the run chooses: the board taking each frame as it ends
// finds every field carrying its own picture, and the source counts no field repeated.
TEST_F(FileSourceTest, UnderTheRealClockAFiftyFramesHdClipRepeatsNoField) {
  constexpr std::uint64_t kFrames = 50;  // two seconds, 100 pictures
  std::string path = Media("hd50.mp4");
  ASSERT_TRUE(MakeMedia(
      path, "-f lavfi -i \"nullsrc=s=1280x720:r=50," + orvcap_test::CountingBars() + "\"",
      "-frames:v " + std::to_string(2 * kFrames + 2) + " -c:v libx264 -preset veryfast -crf 12 -pix_fmt yuv420p"));
  win16::SetClockMode(win16::ClockMode::Real);
  board::FileSource source;
  host::Status started = source.Start(board::FileInput{path, false, Fit::Aspect, true}, Standard::Pal);
  ASSERT_TRUE(started) << started.error().Message();
  const board::StandardTiming& timing = board::TimingOf(Standard::Pal);
  board::Raster raster;
  raster.Resize(timing.activeWidth, 2 * timing.activeLinesPerField);
  std::uint64_t origin = 0;
  for (std::uint64_t i = 0; i < kFrames; ++i) {
    const std::uint64_t frame = CompletedFrameOnTheWire(Standard::Pal);
    if (i == 0) origin = frame;
    const std::uint64_t m = frame - origin;
    if (m >= kFrames) break;
    source.LoadFrame(frame, raster);
    for (int parity = 0; parity < 2; ++parity) {
      EXPECT_EQ(FieldCode(raster, parity), static_cast<int>(2 * m) + parity) << "frame " << m << " field " << parity;
    }
  }
  EXPECT_EQ(source.Report(win16::ClockMicros()).repeated, 0u);
}

class EndOfFile : public PicturePerField, public ::testing::WithParamInterface<bool> {};

TEST_P(EndOfFile, LosesTheSignalOrStartsAgainWithoutAGap) {
  bool loop = GetParam();
  constexpr int kPictures = 6;
  std::string path = Media("short.mkv");
  ASSERT_TRUE(MakeFlatClip(path, 320, 240, "25", kPictures, "40+16*N", 128, 128));
  Play(path, Standard::Pal, loop);
  SetUpCapture(Standard::Pal);
  for (int m = 0; m < 2 * kPictures + 3; ++m) {
    Dib& dib = Take(Standard::Pal, static_cast<std::uint64_t>(m));
    // The status tells of the wire now, while the capture gives the last complete frame.
    EXPECT_EQ(SignalPresent(), loop || m + 1 < kPictures) << "frame " << m;
    if (m < kPictures || loop) {
      EXPECT_EQ(PictureAt(dib, 320, 200), m % kPictures) << "frame " << m;
      EXPECT_EQ(PictureAt(dib, 320, 201), m % kPictures) << "frame " << m;
    } else {
      EXPECT_TRUE(Near(dib.Pixel(320, 200), {0, 0, 0})) << "frame " << m << ": " << dib.Pixel(320, 200);
    }
  }
  board::PlaybackReport report = board_.Playback(Input::Composite);
  EXPECT_TRUE(report.file);
  EXPECT_EQ(report.signalLost, !loop);
  EXPECT_EQ(report.damaged, 0u);
  EXPECT_EQ(report.repeated, 0u);  // the virtual clock waits for every field
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutLoop, EndOfFile, ::testing::Bool());

TEST_F(FileSourceTest, AStillImageStaysOnTheWire) {
  std::string path = Media("still.png");
  ASSERT_TRUE(MakeMedia(path, "-f lavfi -i color=c=0x3060C0:s=200x150", "-frames:v 1"));
  Play(path, Standard::Ntsc);
  SetUpCapture(Standard::Ntsc);
  std::uint16_t expected = ModelRgb555(board_, board::YccFromRgb(0x30, 0x60, 0xC0));
  for (std::uint64_t m : {0u, 1u, 300u}) {
    Dib& dib = Take(Standard::Ntsc, m);
    EXPECT_TRUE(SignalPresent());
    // The R'G'B' image converted to Y'CbCr may round a code differently from the board's own
    // conversion: one step of RGB555 at most.
    EXPECT_TRUE(Near(dib.Pixel(320, 240), Unpack(expected))) << dib.Pixel(320, 240) << " for " << Unpack(expected);
  }
}

// The file's colour space and range: a flat Y'CbCr colour tagged as BT.709 or full range comes
// out as the R'G'B' that colour means, not as the same codes read as limited-range BT.601.
struct ColourSpaceCase {
  const char* space;  // ffmpeg's name
  double kr, kb;
  bool full;
};

class ColourSpaces : public FileSourceTest, public ::testing::WithParamInterface<ColourSpaceCase> {};

TEST_P(ColourSpaces, BecomeTheBoardsBt601LimitedRange) {
  const ColourSpaceCase& c = GetParam();
  const int y = 180, cb = 60, cr = 100;
  std::string path = Media("space.mkv");
  std::string source = "-f lavfi -i \"nullsrc=s=320x240:r=25,format=yuv444p,geq=lum=" + std::to_string(y) +
                       ":cb=" + std::to_string(cb) + ":cr=" + std::to_string(cr) + "\"";
  ASSERT_TRUE(MakeMedia(path, source,
                        std::string("-frames:v 2 -c:v ffv1 -pix_fmt yuv444p -colorspace ") + c.space +
                            " -color_range " + (c.full ? "pc" : "tv")));
  // What the codes mean in R'G'B' (0..255).
  double luma = c.full ? y / 255.0 : (y - 16) / 219.0;
  double pb = (cb - 128) / (c.full ? 255.0 : 224.0), pr = (cr - 128) / (c.full ? 255.0 : 224.0);
  double r = luma + 2 * (1 - c.kr) * pr, b = luma + 2 * (1 - c.kb) * pb;
  double g = (luma - c.kr * r - c.kb * b) / (1 - c.kr - c.kb);
  auto five = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)) >> 3; };
  Rgb meant{five(r), five(g), five(b)};

  Play(path, Standard::Pal);
  SetUpCapture(Standard::Pal);
  Rgb got = Take(Standard::Pal, 0).Pixel(320, 240);
  EXPECT_TRUE(Near(got, meant)) << got << " for " << meant;
  Rgb misread = Unpack(ModelRgb555(board_, {y, cb, cr}));
  EXPECT_FALSE(Near(misread, meant)) << "the case does not tell the conversions apart";
}

INSTANTIATE_TEST_SUITE_P(SpacesAndRanges, ColourSpaces,
                         ::testing::Values(ColourSpaceCase{"bt709", 0.2126, 0.0722, false},
                                           ColourSpaceCase{"bt470bg", 0.299, 0.114, true},
                                           ColourSpaceCase{"bt709", 0.2126, 0.0722, true}));

struct PlacementCase {
  int width, height, sarNum, sarDen;
  Fit fit;
  board::Placement pal;  // in the PAL raster, 768 x 576
};

class Placements : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placements, FitTheDisplayShapeIntoFourByThreeOrStretch) {
  const PlacementCase& c = GetParam();
  EXPECT_EQ(board::PlacePicture(c.width, c.height, c.sarNum, c.sarDen, 768, 576, c.fit), c.pal);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Placements,
    ::testing::Values(PlacementCase{1024, 576, 1, 1, Fit::Aspect, {0, 72, 768, 432}},   // 16:9, square samples
                      PlacementCase{720, 576, 64, 45, Fit::Aspect, {0, 72, 768, 432}},  // 16:9, wide samples
                      PlacementCase{720, 576, 16, 15, Fit::Aspect, {0, 0, 768, 576}},   // 4:3
                      PlacementCase{480, 480, 1, 1, Fit::Aspect, {96, 0, 576, 576}},    // square: pillars
                      PlacementCase{400, 100, 0, 1, Fit::Aspect, {0, 192, 768, 192}},   // unknown aspect
                      PlacementCase{1024, 576, 1, 1, Fit::Stretch, {0, 0, 768, 576}},
                      PlacementCase{1, 100000, 1, 1, Fit::Aspect, {383, 0, 1, 576}},  // the extremes
                      PlacementCase{100000, 1, 1, 1, Fit::Aspect, {0, 286, 768, 2}}));

TEST_F(FileSourceTest, ASixteenByNineFileIsLetterboxedUnlessStretched) {
  std::string path = Media("wide.mp4");
  ASSERT_TRUE(MakeMedia(path, "-f lavfi -i color=c=white:s=640x360:r=25", "-frames:v 3 -c:v mpeg4 -q:v 2"));
  Play(path, Standard::Ntsc);
  SetUpCapture(Standard::Ntsc);
  Dib& boxed = Take(Standard::Ntsc, 0);
  // 640 x 360 in 640 x 480: 60 black lines above and below.
  for (int y : {0, 30, 55, 425, 450, 479})
    EXPECT_TRUE(Near(boxed.Pixel(320, y), {0, 0, 0})) << y << boxed.Pixel(320, y);
  for (int y : {66, 240, 413}) EXPECT_GT(boxed.Pixel(320, y).g, 25) << y << boxed.Pixel(320, y);

  Play(path, Standard::Ntsc, false, Fit::Stretch);
  Dib& stretched = Take(Standard::Ntsc, 0);
  for (int y : {2, 240, 477}) EXPECT_GT(stretched.Pixel(320, y).g, 25) << y << stretched.Pixel(320, y);
}

struct BadCase {
  const char* name;
  const char* reason;  // part of the library's text, or of the source's own
};

class BadInput : public FileSourceTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadInput, IsRefusedWithTheFileAndTheReason) {
  const BadCase& c = GetParam();
  std::string name = c.name, path = name[0] == '/' ? name : Media(name);
  if (name == "fifo.mp4") {
    // Without a writer: a reader that opened it would wait for one for ever.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  } else if (name == "audio.mkv") {
    ASSERT_TRUE(MakeMedia(path, "-f lavfi -i sine=d=1", "-c:a pcm_s16le"));
  } else if (name == "garbage.mp4") {
    orvcap_test::WriteFile(path, std::string(4096, '\x5a'));
  } else if (name == "folder") {
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  } else if (name == "undecodable.avi") {
    // A valid container whose video packets are not what the header says they are.
    std::string good = Media("good.avi");
    ASSERT_TRUE(MakeMedia(good, "-f lavfi -i testsrc2=s=64x48:r=25", "-frames:v 5 -c:v mjpeg"));
    std::string bytes = orvcap_test::ReadFile(good);
    // Every video chunk's data zeroed, by the size its header gives.
    for (std::size_t at = bytes.find("00dc", bytes.find("movi")); at != std::string::npos && at + 8 <= bytes.size();
         at = bytes.find("00dc", at + 8)) {
      std::uint32_t size = 0;
      std::memcpy(&size, bytes.data() + at + 4, 4);
      std::size_t end = std::min(bytes.size(), at + 8 + size);
      std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8), bytes.begin() + static_cast<std::ptrdiff_t>(end),
                '\0');
    }
    orvcap_test::WriteFile(path, bytes);
  }
  board::BoardConfig config;
  host::Status applied = board::ApplyBoardWord("source", "composite=file:" + path, config);
  ASSERT_TRUE(applied) << applied.error().Message();
  host::Status resolved = board::ResolveFileSources(config);
  ASSERT_FALSE(resolved);
  const std::string& error = resolved.error().Message();
  EXPECT_EQ(error.find("cannot play " + path + ": "), 0u) << error;
  EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInput,
                         ::testing::Values(BadCase{"missing.mp4", "No such file or directory"},
                                           BadCase{"folder", "it is a directory, not a regular file"},
                                           BadCase{"fifo.mp4", "it is a FIFO, not a regular file"},
                                           BadCase{"/dev/zero", "it is a character device, not a regular file"},
                                           BadCase{"audio.mkv", "no video stream"},
                                           BadCase{"garbage.mp4", "Invalid data"},
                                           BadCase{"undecodable.avi", "no picture decodes"}),
                         [](const auto& test) {
                           std::string n = test.param.name;
                           n = n.substr(n.rfind('/') + 1);
                           return n.substr(0, n.find('.'));
                         });

// The word names a file, whatever its name looks like: a URL of a server listening on this
// machine is a file's name that does not exist, and the server sees no connection.
TEST_F(FileSourceTest, ANameThatLooksLikeAUrlIsAFileName) {
  int server = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(server, 4), 0);
  ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/clip.mp4";
  board::BoardConfig config;
  ASSERT_TRUE(board::ApplyBoardWord("source", "composite=file:" + url, config));
  std::atomic<bool> stop{false};
  std::atomic<int> connections{0};
  std::thread listener([&] {
    while (!stop) {
      pollfd waiting{server, POLLIN, 0};
      if (poll(&waiting, 1, 50) <= 0) continue;
      int client = accept(server, nullptr, nullptr);
      if (client < 0) continue;
      ++connections;
      close(client);  // the reader finds the end of the stream at once
    }
  });
  host::Status resolved = board::ResolveFileSources(config);
  stop = true;
  listener.join();
  close(server);
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error().Message(), "cannot play " + url + ": No such file or directory");
  EXPECT_EQ(connections.load(), 0);
}

// A name the image demuxer would read as a pattern of numbered files (or a glob) names one file:
// the picture played is its own, not that of a file the pattern matches beside it (which could as
// well be a FIFO).
TEST_F(FileSourceTest, ANameThatLooksLikeAPatternIsOneFile) {
  for (const char* name : {"x%d.png", "y*.png"}) {
    std::string path = Media(name), other = Media(name[0] == 'x' ? "x1.png" : "y1.png");
    ASSERT_TRUE(MakeMedia(path, "-f lavfi -i color=c=red:s=200x150", "-frames:v 1 -update 1"));
    ASSERT_TRUE(MakeMedia(other, "-f lavfi -i color=c=blue:s=100x50", "-frames:v 1"));
    auto facts = board::ProbeFile(path);
    ASSERT_TRUE(facts) << name << ": " << facts.error().Message();
    EXPECT_EQ(facts->width, 200) << name;
    EXPECT_EQ(facts->height, 150) << name;
  }
}

// The largest amount of memory the process has held so far, in KiB.
long PeakKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A picture larger than the board can use is refused with its size before it is decoded, where
// the container tells the size, where only the scan of the stream finds it, and where only the
// decoder's request for the picture's memory does; up to the limit on either side it plays.
struct SizeCase {
  const char* name;
  const char* source;   // ffmpeg's lavfi source
  const char* options;  // ffmpeg's output options
  int width, height;
  bool refused;
};

class PictureSizes : public FileSourceTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(PictureSizes, OverTheLimitOnEitherSideAreRefusedWithTheirSizeBeforeTheyAreDecoded) {
  const SizeCase& c = GetParam();
  std::string path = Media(c.name);
  ASSERT_TRUE(MakeMedia(path, std::string("-f lavfi -i ") + c.source, c.options));
  board::BoardConfig config;
  host::Status applied = board::ApplyBoardWord("source", "composite=file:" + path, config);
  ASSERT_TRUE(applied) << applied.error().Message();
  long before = PeakKib();
  host::Status resolved = board::ResolveFileSources(config);
  if (!c.refused) {
    EXPECT_TRUE(resolved) << resolved.error().Message();
    return;
  }
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error().Message(), "cannot play " + path + ": its picture is " + std::to_string(c.width) + " x " +
                                            std::to_string(c.height) + ", over the limit of 8192 x 8192");
  // The largest picture here holds 256 MB of samples once decoded.
  EXPECT_LT(PeakKib() - before, 64 * 1024) << "the picture was decoded";
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PictureSizes,
    ::testing::Values(
        // A PNG tells its size only to its decoder.
        SizeCase{"huge.png", "color=c=gray:s=16000x16000,format=gray", "-frames:v 1", 16000, 16000, true},
        SizeCase{"wide.png", "color=c=gray:s=8193x16,format=gray", "-frames:v 1", 8193, 16, true},
        SizeCase{"tall.png", "color=c=gray:s=16x8193,format=gray", "-frames:v 1", 16, 8193, true},
        SizeCase{"widest.png", "color=c=gray:s=8192x16,format=gray", "-frames:v 1", 8192, 16, false},
        SizeCase{"tallest.png", "color=c=gray:s=16x8192,format=gray", "-frames:v 1", 16, 8192, false},
        // MP4 tells the size in its header; a bare H.264 stream in its parameter sets, which the
        // scan of the stream reads.
        SizeCase{"wide.mp4", "color=c=white:s=8208x64:r=25", "-frames:v 2 -c:v libx264 -preset ultrafast", 8208, 64,
                 true},
        SizeCase{"tall.h264", "color=c=white:s=64x8208:r=25", "-frames:v 2 -c:v libx264 -preset ultrafast -f h264", 64,
                 8208, true}),
    [](const auto& test) {
      std::string n = test.param.name;
      n[n.find('.')] = '_';
      return n;
    });

// Damage in the middle of a file: packets overwritten, or the file cut short. The file plays to
// its end on the virtual clock without hanging, and what could not be decoded is counted.
class Damage : public PicturePerField, public ::testing::WithParamInterface<bool> {};

TEST_P(Damage, IsPassedOverAndCounted) {
  bool cut = GetParam();
  std::string path = Media("damaged.mp4");
  ASSERT_TRUE(MakeMedia(path, "-f lavfi -i testsrc2=s=320x240:r=25",
                        "-frames:v 50 -g 10 -c:v mpeg4 -q:v 3 -movflags +faststart"));
  std::string bytes = orvcap_test::ReadFile(path);
  std::size_t middle = bytes.size() / 2;
  if (cut) {
    bytes.resize(middle);
  } else {
    for (std::size_t i = 0; i < 3000; ++i) bytes[middle + i] = static_cast<char>(i * 7919 % 251);
  }
  orvcap_test::WriteFile(path, bytes);
  Play(path, Standard::Pal);
  SetUpCapture(Standard::Pal);
  int frames = 0;
  for (std::uint64_t m = 0; m < 60 && SignalPresent(); ++m, ++frames) Take(Standard::Pal, m);
  EXPECT_GT(frames, 10);
  EXPECT_LT(frames, 60);  // the file ends
  board::PlaybackReport report = board_.Playback(Input::Composite);
  EXPECT_TRUE(report.signalLost);
  if (!cut) {
    EXPECT_GT(report.damaged, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(OverwrittenOrCut, Damage, ::testing::Bool());

}  // namespace
}  // namespace orvcap_test

namespace orvcap_test {
namespace {

struct BorderCase {
  AVPixelFormat format;
  int width, height;
  bool interlaced;
  AVRational sar;
};

class ConvertedBorders : public ::testing::TestWithParam<BorderCase> {};

// The scaler writes past the end of the lines it is given; the black around a converted picture
// and the black sample after every line (which the decoder reads for samples outside the
// picture) stay black.
TEST_P(ConvertedBorders, StayBlackAroundAWhitePicture) {
  const BorderCase& c = GetParam();
  AVFrame* frame = av_frame_alloc();
  frame->width = c.width;
  frame->height = c.height;
  frame->format = c.format;
  frame->interlaced_frame = c.interlaced;
  frame->sample_aspect_ratio = c.sar;
  ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
  for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->buf[plane] != nullptr; ++plane) {
    bool chroma = plane > 0 && c.format != AV_PIX_FMT_RGB24;
    std::memset(frame->buf[plane]->data, chroma ? 128 : 255, frame->buf[plane]->size);
  }
  board::Raster raster;
  raster.Resize(640, 480);
  board::PictureConverter converter;
  for (int field = 0; field < 2; ++field) ASSERT_NE(converter.Convert(*frame, field, Fit::Aspect, raster), 0u);
  const board::Placement& p = converter.LastPlacement();
  for (int line = 0; line < raster.Height(); ++line) {
    const std::uint8_t* y = raster.Y(line);
    ASSERT_EQ(y[raster.Width()], 16) << "line " << line << ": the sample after the picture";
    if (p.left + p.width < raster.Width()) {
      ASSERT_EQ(y[p.left + p.width], 16) << "line " << line << ": the black at the right";
    }
    if (line >= p.top && line < p.top + p.height) {
      ASSERT_GT(y[p.left + p.width / 2], 200) << "line " << line;
    }
  }
  av_frame_free(&frame);
}

INSTANTIATE_TEST_SUITE_P(Formats, ConvertedBorders,
                         ::testing::Values(BorderCase{AV_PIX_FMT_GRAY8, 320, 240, true, {256, 257}},
                                           BorderCase{AV_PIX_FMT_GRAY8, 300, 300, false, {1, 1}},
                                           BorderCase{AV_PIX_FMT_YUV420P, 320, 240, false, {255, 256}},
                                           BorderCase{AV_PIX_FMT_YUV420P, 333, 240, true, {1, 1}},
                                           BorderCase{AV_PIX_FMT_RGB24, 250, 250, false, {1, 1}}));

}  // namespace
}  // namespace orvcap_test
