// The bytes a capture writes, frame for frame: a digest of every DIB over several frames (so that
// the moving element and the counter change) for a table of sizes, standards, inputs, pictures,
// filter and bob settings, and for the requests and register states that take the capture and
// the engine off their usual path, and for changes between the frames of a stream (the picture
// controls, the input, the source, the filter, bob, the size, the registers, a power-on) after
// which nothing of the frames before may show. The expected digests were recorded from the board
// as it was before its capture path learnt to decode only what the engine reads (those of the
// changes between frames and of the file, before it kept lines from frame to frame); any change
// to the pictures the board makes shows here.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "board_fixture.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/test_media.h"

namespace orvcap_test {
namespace {

using board::Input;
using board::Picture;
using board::Standard;
using namespace escape::engine;

// FNV-1a, 64 bits.
constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull, kFnvPrime = 0x100000001b3ull;
std::uint64_t Fnv1a(std::uint64_t hash, const std::uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * kFnvPrime;
  return hash;
}

// What a case does besides capturing the whole picture into a bottom-up DIB.
enum class Variation {
  Plain,
  Controls,          // other contrast, brightness and colour settings
  SubRectangles,     // part of the window into part of a top-down DIB
  WrongStandard,     // the source has the other standard: the decoder does not lock, the picture rolls
  MisplacedWindow,   // registers 149 to 152 do not describe the window the unit writes
  HeldAfterStop,     // a small capture, the unit stopped, a decoder write, then the whole picture
  HeldAfterDisable,  // a small capture, capture disabled in register 192, then the whole picture
  TwoSizesOneFrame,  // a small capture, then the whole picture in the same frame period
  // Changed before the second and the fourth frame, back before the third:
  ControlsBetween,  // other contrast, brightness and colour settings
  InputBetween,     // the other input, carrying the other picture
  SourceBetween,    // the other picture on the same input
  SignalBetween,    // no picture on the input
  FilterBetween,    // the filter turned over
  BobBetween,       // bob turned over in register 144
  SizeBetween,      // another DIB of another size
  OddDibBetween,    // another DIB at an odd address
  ClipBetween,      // registers 155 and 156 clip the decoder's line
  ScaleBetween,     // other horizontal and vertical scaling in the decoder
  WindowBetween,    // register 152 two lines off the window the unit writes
  PowerOnBetween,   // before every frame after the first: power-on and the whole set-up again
  File,             // a file on the input, a picture per frame with lines of their own
};

struct GoldenCase {
  const char* name;
  Input input;
  Standard standard;
  Picture picture;
  int width, height;
  bool filter, bob;
  Variation variation;
  std::uint64_t digest;
};

constexpr std::uint64_t kFrames[] = {3, 4, 5, 37};
constexpr int kOtherWidth = 176, kOtherHeight = 144, kOtherLargeWidth = 640, kOtherLargeHeight = 480;
constexpr std::uint8_t kIformComposite = 0x58, kIformSVideo = 0x78;
constexpr std::uint8_t kControlComposite = 0x20, kControlSVideo = 0xE0;
constexpr std::uint32_t kModeBob = 9, kModeWeave = 0x209;
constexpr std::uint32_t kClipFirst = 16, kClipLast = 300, kNoClipFirst = 0, kNoClipLast = 0xFFFF;
constexpr std::uint8_t kScaleChange = 0x40;
constexpr int kFilePictures = 60;
constexpr std::uint8_t kDibFill = 0xA5;  // what the DIB holds before the first capture
constexpr int kSmallWidth = 40, kSmallHeight = 30;
// The cases' times: whole periods of both standards' frames, far beyond the other tests' times.
constexpr std::uint64_t kCommonFramePeriod = 40'040'000, kGoldenEpoch = 100'000 * kCommonFramePeriod,
                        kCaseSpacing = 2 * kCommonFramePeriod;

class GoldenFrames : public BoardTest, public ::testing::WithParamInterface<GoldenCase> {
 protected:
  std::uint64_t Digest(std::uint64_t hash, const Dib& dib) {
    return Fnv1a(hash, dib.block.host, static_cast<std::size_t>(dib.Stride()) * dib.height);
  }
  board::EscapeClient::Answer CaptureSubRectangles(Dib& dib, bool pal, bool filter) {
    board::CaptureArgs a;
    a.dibWidth = dib.width;
    a.buffer = dib.block.base;
    a.extLeft = 10, a.extRight = pal ? 350 : 300, a.extTop = 5, a.extBottom = pal ? 260 : 230;
    a.dstLeft = 5, a.dstRight = dib.width - 7, a.dstTop = 3, a.dstBottom = dib.height - 2;
    a.bottomUp = 0;
    a.filter = filter ? 1 : 0;
    return board::SendCapture(client_, a);
  }
  // A capture into `dib` `offset` bytes into its block; the digest of its image.
  std::uint64_t CaptureAt(Dib& dib, std::uint32_t offset, bool pal, bool filter) {
    auto answer = board::CaptureInto(client_, dib.block.base + offset, pal, dib.width, dib.height, filter);
    EXPECT_TRUE(answer.ok());
    return Fnv1a(kFnvOffset, dib.block.host + offset, static_cast<std::size_t>(dib.Stride()) * dib.height);
  }
  // Puts the state of a "between frames" variation in place (`changed`) or back.
  void SetVariation(const GoldenCase& c, bool changed) {
    bool composite = c.input == Input::Composite;
    Picture other = c.picture == Picture::Bars ? Picture::Pattern : Picture::Bars;
    Standard signal = c.standard;
    switch (c.variation) {
      case Variation::ControlsBetween:
        if (changed) {
          board::SetPicture(client_, 200, 90, 230, composite ? kControlComposite : kControlSVideo);
        } else {
          board::SetPicture(client_, 108, 127, 127, composite ? kControlComposite : kControlSVideo);
        }
        break;
      case Variation::InputBetween:
        ASSERT_TRUE(
            client_.DecoderWrite(board::reg::kIform, composite == changed ? kIformSVideo : kIformComposite).ok());
        break;
      case Variation::SourceBetween:
        board_.SetSource(c.input, {changed ? other : c.picture, signal});
        break;
      case Variation::SignalBetween:
        board_.SetSource(c.input, {changed ? Picture::None : c.picture, signal});
        break;
      case Variation::BobBetween:
        ASSERT_TRUE(client_.UnitWrite(board::unit::kMode, c.bob == changed ? kModeWeave : kModeBob).ok());
        break;
      case Variation::ClipBetween:
        ASSERT_TRUE(client_.UnitWrite(board::unit::kClipFirst, changed ? kClipFirst : kNoClipFirst).ok());
        ASSERT_TRUE(client_.UnitWrite(board::unit::kClipLast, changed ? kClipLast : kNoClipLast).ok());
        break;
      case Variation::ScaleBetween:
        for (std::uint8_t reg : {board::reg::kHscaleLo, board::reg::kVscaleLo}) {
          ASSERT_TRUE(client_.DecoderWrite(reg, board_.DecoderRegister(reg) ^ kScaleChange).ok());
        }
        break;
      case Variation::WindowBetween: {
        board::Window w = board_.CaptureWindow();
        ASSERT_TRUE(client_.UnitWrite(board::unit::kWindowBase, changed ? w.base + 2 * w.pitch : w.base).ok());
        break;
      }
      default:
        break;
    }
  }
  orvcap_test::TempDir media_;
};

constexpr Input kComposite = Input::Composite, kSVideo = Input::SVideo;
constexpr Standard kNtsc = Standard::Ntsc, kPal = Standard::Pal;
constexpr Picture kBars = Picture::Bars, kPattern = Picture::Pattern;
constexpr Variation kPlain = Variation::Plain;

const GoldenCase kCases[] = {
    {"NtscBars40x30", kComposite, kNtsc, kBars, 40, 30, false, false, kPlain, 0xcbd4b3663d9a78bf},
    {"NtscBars40x30Filter", kComposite, kNtsc, kBars, 40, 30, true, false, kPlain, 0x99605f80035022fd},
    {"NtscBars40x30Bob", kComposite, kNtsc, kBars, 40, 30, false, true, kPlain, 0xdd93fbb16078e089},
    {"NtscBars41x31FilterBob", kComposite, kNtsc, kBars, 41, 31, true, true, kPlain, 0xe90642a86605bdcf},
    {"NtscBars176x144", kComposite, kNtsc, kBars, 176, 144, false, false, kPlain, 0xbf372c942b1249a9},
    {"NtscBars176x144FilterBob", kComposite, kNtsc, kBars, 176, 144, true, true, kPlain, 0x6dbe8a137abe209b},
    {"NtscBars320x240", kComposite, kNtsc, kBars, 320, 240, false, false, kPlain, 0x58edfd136ca1f2f7},
    {"NtscBars320x240Filter", kComposite, kNtsc, kBars, 320, 240, true, false, kPlain, 0x6426f3b88d0d065},
    {"NtscBars333x250Bob", kComposite, kNtsc, kBars, 333, 250, false, true, kPlain, 0x51181c1c4679d4ad},
    {"NtscBars640x480", kComposite, kNtsc, kBars, 640, 480, false, false, kPlain, 0xec233fa054724f75},
    {"NtscBars640x480Filter", kComposite, kNtsc, kBars, 640, 480, true, false, kPlain, 0xe0755db47df10bad},
    {"NtscBars640x480Bob", kComposite, kNtsc, kBars, 640, 480, false, true, kPlain, 0xf45f7cefe8f1191d},
    {"NtscBars640x480FilterBob", kComposite, kNtsc, kBars, 640, 480, true, true, kPlain, 0xd4259d619561c25},
    {"NtscPatternSVideo176x144", kSVideo, kNtsc, kPattern, 176, 144, false, false, kPlain, 0x28d95319d46b628f},
    {"NtscPatternSVideo640x480Filter", kSVideo, kNtsc, kPattern, 640, 480, true, false, kPlain, 0x6dc70587f0baca45},
    {"NtscBarsSVideo800x600", kSVideo, kNtsc, kBars, 800, 600, false, false, kPlain, 0x31829f670c9878d9},
    {"PalBars40x30", kComposite, kPal, kBars, 40, 30, false, false, kPlain, 0x2e2537558d0b4647},
    {"PalBars41x31Filter", kComposite, kPal, kBars, 41, 31, true, false, kPlain, 0x2129cf8b89385909},
    {"PalBars176x144Bob", kComposite, kPal, kBars, 176, 144, false, true, kPlain, 0x1b33bfdee30f7259},
    {"PalBars352x288Filter", kComposite, kPal, kBars, 352, 288, true, false, kPlain, 0x364c7de49ae43167},
    {"PalBars333x250FilterBob", kComposite, kPal, kBars, 333, 250, true, true, kPlain, 0x94f1fc3b51702ec9},
    {"PalBars640x480", kComposite, kPal, kBars, 640, 480, false, false, kPlain, 0xb46074b8c4e2ed99},
    {"PalBars740x550Bob", kComposite, kPal, kBars, 740, 550, false, true, kPlain, 0x1a905160ea1abed},
    {"PalPatternSVideo40x30Filter", kSVideo, kPal, kPattern, 40, 30, true, false, kPlain, 0x93cd0474204cf6b7},
    {"PalPatternSVideo320x240", kSVideo, kPal, kPattern, 320, 240, false, false, kPlain, 0x4cbe68acbf447f65},
    {"PalPatternSVideo640x480FilterBob", kSVideo, kPal, kPattern, 640, 480, true, true, kPlain, 0x7be8a20091e14f59},
    {"NtscControls176x144", kComposite, kNtsc, kBars, 176, 144, false, false, Variation::Controls, 0xb64f182dc4e694f1},
    {"PalControlsSVideo640x480", kSVideo, kPal, kPattern, 640, 480, true, false, Variation::Controls,
     0xa01ddf1b1948222d},
    {"NtscSubRectangles333x250", kComposite, kNtsc, kBars, 333, 250, false, false, Variation::SubRectangles,
     0x63918b4ac7b399c1},
    {"PalSubRectangles640x480FilterBob", kComposite, kPal, kPattern, 640, 480, true, true, Variation::SubRectangles,
     0x8bd5a9f19c3f1275},
    {"NtscWrongStandard176x144", kComposite, kNtsc, kBars, 176, 144, false, false, Variation::WrongStandard,
     0xc2bd33b2d515a64f},
    {"PalWrongStandard320x240Bob", kSVideo, kPal, kPattern, 320, 240, false, true, Variation::WrongStandard,
     0x2d8982e9871c40d5},
    {"NtscMisplacedWindow176x144", kComposite, kNtsc, kBars, 176, 144, false, false, Variation::MisplacedWindow,
     0xf5b3a8e53f762df2},
    {"PalMisplacedWindow640x480Filter", kComposite, kPal, kBars, 640, 480, true, false, Variation::MisplacedWindow,
     0xa094200bda821ed8},
    {"NtscHeldAfterStop640x480", kComposite, kNtsc, kBars, 640, 480, false, false, Variation::HeldAfterStop,
     0x6c4e2325ec3ae889},
    {"PalHeldAfterStop320x240Bob", kSVideo, kPal, kPattern, 320, 240, false, true, Variation::HeldAfterStop,
     0xea35e883d6c42a95},
    {"NtscHeldAfterDisable640x480Filter", kComposite, kNtsc, kPattern, 640, 480, true, false,
     Variation::HeldAfterDisable, 0x448b8583f13e19d9},
    {"NtscTwoSizesOneFrame640x480", kComposite, kNtsc, kBars, 640, 480, false, false, Variation::TwoSizesOneFrame,
     0x98128de72ec937e7},
    {"PalTwoSizesOneFrame176x144Bob", kComposite, kPal, kBars, 176, 144, false, true, Variation::TwoSizesOneFrame,
     0xeef9b02b928cc00d},
    {"NtscControlsBetween640x480Filter", kComposite, kNtsc, kBars, 640, 480, true, false, Variation::ControlsBetween,
     0x329126ba22e990c5},
    {"PalControlsBetweenSVideo176x144Bob", kSVideo, kPal, kPattern, 176, 144, false, true, Variation::ControlsBetween,
     0x8cc755832d52e04f},
    {"NtscInputBetween640x480Filter", kComposite, kNtsc, kBars, 640, 480, true, false, Variation::InputBetween,
     0x990bb5f2dcf34039},
    {"PalInputBetweenSVideo320x240Bob", kSVideo, kPal, kPattern, 320, 240, false, true, Variation::InputBetween,
     0x8c698a0929efac3},
    {"NtscSourceBetween176x144Filter", kComposite, kNtsc, kBars, 176, 144, true, false, Variation::SourceBetween,
     0x37d868ae78906d39},
    {"PalSourceBetween640x480Bob", kComposite, kPal, kBars, 640, 480, false, true, Variation::SourceBetween,
     0xd40cd6da681b6f73},
    {"NtscSignalBetween640x480", kComposite, kNtsc, kBars, 640, 480, false, false, Variation::SignalBetween,
     0x8dd0cee21a655599},
    {"PalFilterBetween640x480", kComposite, kPal, kBars, 640, 480, false, false, Variation::FilterBetween,
     0x8bc9aba118985613},
    {"NtscFilterBetween176x144Bob", kComposite, kNtsc, kBars, 176, 144, true, true, Variation::FilterBetween,
     0xbfe34b6457114ffd},
    {"NtscBobBetween640x480Filter", kComposite, kNtsc, kBars, 640, 480, true, false, Variation::BobBetween,
     0xfe963b769f04a55},
    {"PalBobBetween176x144", kSVideo, kPal, kPattern, 176, 144, false, true, Variation::BobBetween, 0x412c392b0a53406b},
    {"NtscSizeBetween640x480Filter", kComposite, kNtsc, kBars, 640, 480, true, false, Variation::SizeBetween,
     0x99783e51ece22c97},
    {"PalSizeBetween176x144Bob", kComposite, kPal, kBars, 176, 144, false, true, Variation::SizeBetween,
     0xa0a1cdcb11725ca4},
    {"NtscOddDibBetween640x480Filter", kComposite, kNtsc, kBars, 640, 480, true, false, Variation::OddDibBetween,
     0xb775fdbdfdd0251e},
    {"NtscOddDibBetween176x144", kComposite, kNtsc, kBars, 176, 144, false, false, Variation::OddDibBetween,
     0xf0f9f3633ca4bccb},
    {"NtscClipBetween320x240", kComposite, kNtsc, kBars, 320, 240, false, false, Variation::ClipBetween,
     0x95c5ba6f61963541},
    {"PalClipBetween640x480FilterBob", kComposite, kPal, kBars, 640, 480, true, true, Variation::ClipBetween,
     0x5cc565ca63e04859},
    {"PalScaleBetween640x480Filter", kComposite, kPal, kBars, 640, 480, true, false, Variation::ScaleBetween,
     0x73fcf422af0c70e9},
    {"NtscScaleBetween176x144Bob", kComposite, kNtsc, kBars, 176, 144, false, true, Variation::ScaleBetween,
     0xbcab7b894743ff2d},
    {"NtscWindowBetween640x480Filter", kComposite, kNtsc, kBars, 640, 480, true, false, Variation::WindowBetween,
     0x896c68fea1494d55},
    {"PalWindowBetween176x144", kComposite, kPal, kBars, 176, 144, false, false, Variation::WindowBetween,
     0xe387f1fac06ac8eb},
    {"NtscPowerOnBetween640x480Filter", kComposite, kNtsc, kBars, 640, 480, true, false, Variation::PowerOnBetween,
     0x1382d785c365e52d},
    {"PalPowerOnBetween176x144Bob", kSVideo, kPal, kPattern, 176, 144, false, true, Variation::PowerOnBetween,
     0xfac7a855d62f1de3},
    {"NtscFile640x480Filter", kComposite, kNtsc, Picture::File, 640, 480, true, false, Variation::File,
     0x5ba6f8054e263f4d},
    {"NtscFile176x144Bob", kComposite, kNtsc, Picture::File, 176, 144, false, true, Variation::File,
     0x704f379457fb35f0},
};

TEST_P(GoldenFrames, CapturedBytesAreThoseTheBoardHasAlwaysMade) {
  const GoldenCase& c = GetParam();
  // Every case at its own fixed time, so that its pictures do not depend on the tests before it.
  auto named = [&](const GoldenCase& k) { return std::string_view(k.name) == c.name; };
  auto found = std::find_if(std::begin(kCases), std::end(kCases), named);
  auto index = static_cast<std::uint64_t>(found - std::begin(kCases));
  base_ = kGoldenEpoch + index * kCaseSpacing;
  ASSERT_LE(win16::ClockMicros(), base_) << "the cases run in their order, before the clock reaches their time";
  win16::SetVirtualClock(base_);
  bool pal = c.standard == Standard::Pal;
  Standard signal = c.variation == Variation::WrongStandard ? (pal ? Standard::Ntsc : Standard::Pal) : c.standard;
  if (c.variation == Variation::File) {
    if (!orvcap_test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg makes the test media";
    // A picture per frame, its lines shaded apart and moving down by a line a picture.
    std::string path = media_.File("lines.mkv");
    ASSERT_TRUE(
        orvcap_test::MakeFlatClip(path, 640, 480, "30000/1001", kFilePictures, "16+mod(3*X+Y+N\\,200)", 100, 150));
    board_.SetSource(c.input, {Picture::File, signal, board::FileInput{path, false, board::Fit::Aspect, true}});
  } else {
    board_.SetSource(c.input, {c.picture, signal});
  }
  if (c.variation == Variation::InputBetween) {
    Picture other = c.picture == Picture::Bars ? Picture::Pattern : Picture::Bars;
    board_.SetSource(c.input == Input::Composite ? Input::SVideo : Input::Composite, {other, signal});
  }
  board::CaptureSetUp setUp;
  setUp.composite = c.input == Input::Composite;
  setUp.pal = pal;
  setUp.bob = c.bob;
  if (c.variation == Variation::Controls) setUp.contrast = 200, setUp.brightness = 90, setUp.colour = 230;
  ASSERT_NE(board::SetUpCapture(client_, setUp), 0u);
  if (c.variation == Variation::MisplacedWindow) {
    board::Window w = board_.CaptureWindow();
    ASSERT_TRUE(client_.UnitWrite(149, w.width - 20).ok());
    ASSERT_TRUE(client_.UnitWrite(152, w.base + 1).ok());
  }
  Dib& dib = NewDib(c.width, c.height);
  Dib& small = NewDib(kSmallWidth, kSmallHeight);
  bool large = c.width < kOtherLargeWidth;
  Dib& other = c.variation == Variation::OddDibBetween
                   ? NewDib(c.width, c.height, 1)
                   : NewDib(large ? kOtherLargeWidth : kOtherWidth, large ? kOtherLargeHeight : kOtherHeight);
  for (Dib* d : {&dib, &small, &other}) std::memset(d->block.host, kDibFill, d->block.size);
  std::uint64_t hash = kFnvOffset, firstFrame = 0, lastFrame = 0;
  for (std::uint64_t frame : kFrames) {
    GoToFrame(signal, frame);
    bool changed = frame != kFrames[0] && frame != kFrames[2];
    if (c.variation == Variation::PowerOnBetween && frame != kFrames[0]) {
      board_.PowerOn();
      ASSERT_NE(board::SetUpCapture(client_, setUp), 0u);
    }
    if (frame != kFrames[0]) SetVariation(c, changed);
    if (changed && (c.variation == Variation::SizeBetween || c.variation == Variation::OddDibBetween)) {
      std::uint32_t offset = c.variation == Variation::OddDibBetween ? 1 : 0;
      std::uint64_t digest = CaptureAt(other, offset, pal, c.filter);
      hash = Fnv1a(hash, reinterpret_cast<const std::uint8_t*>(&digest), sizeof digest);
      lastFrame = digest;
      continue;
    }
    bool held = c.variation == Variation::HeldAfterStop || c.variation == Variation::HeldAfterDisable;
    if (held || c.variation == Variation::TwoSizesOneFrame) {
      ASSERT_TRUE(Capture(small, pal, c.filter).ok());
      hash = Digest(hash, small);
    }
    if (c.variation == Variation::HeldAfterStop) {
      ASSERT_TRUE(client_.Command(kStopUnit).ok());
      GoToFrame(signal, frame + 1);
      ASSERT_TRUE(client_.DecoderWrite(0x0C, 0x40).ok());
    } else if (c.variation == Variation::HeldAfterDisable) {
      ASSERT_TRUE(client_.UnitWrite(192, 0x007).ok());
      GoToFrame(signal, frame + 1);
    }
    bool filter = c.variation == Variation::FilterBetween && changed ? !c.filter : c.filter;
    auto answer =
        c.variation == Variation::SubRectangles ? CaptureSubRectangles(dib, pal, filter) : Capture(dib, pal, filter);
    ASSERT_TRUE(answer.ok()) << "frame " << frame;
    hash = Digest(hash, dib);
    lastFrame = Digest(kFnvOffset, dib);
    if (frame == kFrames[0]) firstFrame = lastFrame;
    if (c.variation == Variation::HeldAfterStop) {
      ASSERT_TRUE(client_.DecoderWrite(0x0C, 0xD8).ok());
      ASSERT_TRUE(client_.Command(kStartUnit).ok());
    } else if (c.variation == Variation::HeldAfterDisable) {
      ASSERT_TRUE(client_.UnitWrite(192, 0x107).ok());
    }
  }
  // The counter differs between the first frame and the last.
  EXPECT_NE(firstFrame, lastFrame) << c.name;
  EXPECT_EQ(hash, c.digest) << c.name << ": 0x" << std::hex << hash;
}

INSTANTIATE_TEST_SUITE_P(SizesStandardsInputsFilterBob, GoldenFrames, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& param) { return param.param.name; });

}  // namespace
}  // namespace orvcap_test
