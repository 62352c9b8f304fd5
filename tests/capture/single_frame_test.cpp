// Single-frame capture: the buffer checks, the choice between a real frame and a placeholder
// while a detection is pending, the placeholder's grey levels, and the header it hands back.
#include <gtest/gtest.h>

#include <cstring>

#include "capture/single_frame.h"
#include "capture_fixture.h"
#include "hw/decoder.h"
#include "win16/mmsystem/mmsystem.h"

namespace orvcap_test {
namespace {

using SingleFrameTest = CaptureTest;

// 23130 ms, the time the engine reports with a frame. The header must not carry it: the test that
// uses it expects the platform's clock there.
constexpr DWORD kEngineTime = 0x5A5A;

// Builds the word low byte first from single bytes, so it needs no alignment: the bytes 0x21 0x04
// give 0x0421. The index counts words, not bytes.
WORD WordAt(const std::uint8_t* p, DWORD index) { return static_cast<WORD>(p[2 * index] | p[2 * index + 1] << 8); }

// True when `words` consecutive words from the start of `p` all equal `value`.
bool AllWords(const std::uint8_t* p, DWORD words, WORD value) {
  // With no words to compare the loop does not run and the answer is true, which the image sizes 0
  // and 1 below rely on.
  for (DWORD i = 0; i < words; ++i) {
    if (WordAt(p, i) != value) return false;
  }
  return true;
}

// The image needs 4800 bytes, so 4799 is the largest length that must be refused and 4800 the
// smallest that must pass.
TEST_F(SingleFrameTest, ABufferShorterThanTheImageIsRefusedUntouched) {
  ClientHeader shortOne = Header(4799, VHDR_PREPARED);
  // The time, the fade level and the pending detection get values that a placeholder would change,
  // so a refusal that came too late would show.
  shortOne.hdr->dwTimeCaptured = 123;
  DriverState.FadeLevel = 5;
  DriverState.DetectInProgress = 1;
  EXPECT_EQ(CaptureSingleFrame(shortOne.far), DV_ERR_SIZEFIELD);
  EXPECT_EQ(shortOne.hdr->dwFlags, VHDR_PREPARED);
  EXPECT_EQ(shortOne.hdr->dwBytesUsed, 0u);
  EXPECT_EQ(shortOne.hdr->dwTimeCaptured, 123u);
  EXPECT_EQ(DriverState.FadeLevel, 5u);
  // Compares the 2399 whole words of the 4799 bytes against zero, which counts on a new block
  // being zero-filled.
  EXPECT_TRUE(AllWords(shortOne.data.host, 4799 / 2, 0));
  EXPECT_EQ(driver.CallCount(), 0u);

  ClientHeader exact = Header(4800);
  EXPECT_EQ(CaptureSingleFrame(exact.far), DV_ERR_OK);
}

TEST_F(SingleFrameTest, AHeaderOrBufferThatDoesNotResolveIsRefused) {
  EXPECT_EQ(CaptureSingleFrame(0), DV_ERR_PARAM1);
  EXPECT_EQ(CaptureSingleFrame(0x12345678), DV_ERR_PARAM1);
  ClientHeader h = Header(4800);
  win16::Block small = Client(100);
  // Three buffers that cannot take the image: a null pointer, a block of 100 bytes where the
  // header claims 4800, and an address with no block behind it.
  for (FARPTR bad : {FARPTR{0}, small.base, FARPTR{0x00070000}}) {
    SCOPED_TRACE(bad);
    h.hdr->lpData = bad;  // the header claims 4800 bytes that are not there
    // With a detection pending the call could go on to a placeholder. The fade level still at 0
    // and the absence of driver calls show that the pointer is checked before either path begins.
    DriverState.DetectInProgress = 1;
    EXPECT_EQ(CaptureSingleFrame(h.far), DV_ERR_PARAM1);
    EXPECT_EQ(h.hdr->dwBytesUsed, 0u);
    EXPECT_EQ(DriverState.FadeLevel, 0u);
  }
  EXPECT_EQ(driver.CallCount(), 0u);
}

// The decision between a real frame and a placeholder, by detection state and time since the open.
TEST_F(SingleFrameTest, RealFrameOrPlaceholderByDetectionState) {
  struct Case {
    const char* name;
    WORD detecting, openPending, autoDetect;
    DWORD sinceOpen;  // ms
    bool real;
    // Whether the decoder is read before the frame. The second case is real without it: a pending
    // open with AutoDetect exactly 1 gives a real frame at once and leaves OpenDetectPending set.
    bool detects;
  };
  const Case cases[] = {
      {"no detection pending", 0, 1, 0, 10, true, false},
      {"pending open, automatic detection, 1000 ms", 1, 1, 1, 1000, true, false},
      {"automatic detection off, 1000 ms", 1, 1, 0, 1000, false, false},
      {"no pending open, 1000 ms", 1, 0, 1, 1000, false, false},
      {"automatic detection not exactly 1, 1000 ms", 1, 1, 2, 1000, false, false},
      {"exactly 2500 ms has not passed", 1, 1, 0, 2500, false, false},
      {"2501 ms", 1, 1, 0, 2501, true, true},
      {"long after, open no longer pending", 1, 0, 0, 100000, true, true},
  };
  // Moves the clock on by 200 s, so that taking up to 100000 ms off the current time below does
  // not go back past the clock's start.
  win16::SetVirtualClock(win16::ClockMicros() + 200'000'000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver.ClearRecords();
    DriverState.DetectInProgress = c.detecting;
    DriverState.OpenDetectPending = c.openPending;
    DriverState.Source.AutoDetect = static_cast<INT16>(c.autoDetect);
    DriverState.Source.InputStandard = kStandardNtsc;
    DriverState.OpenDetectTime = timeGetTime() - c.sinceOpen;
    // A start value that tells the two results apart: a real frame sets the level back to 0, a
    // placeholder raises it from 7 to 8.
    DriverState.FadeLevel = 7;
    ClientHeader h = Header(4800);
    EXPECT_EQ(CaptureSingleFrame(h.far), DV_ERR_OK);
    EXPECT_EQ(driver.LastCommand(4).has_value(), c.real);
    EXPECT_EQ(DriverState.FadeLevel, c.real ? 0u : 8u);
    bool read = false;
    for (const EscapeRecord& r : driver.Records()) read |= r.code == kCodeDecoder && r.Selector() == kOpDecoderRead;
    EXPECT_EQ(read, c.detects);
    EXPECT_EQ(DriverState.OpenDetectPending, c.detects ? 0 : c.openPending);
  }
}

// The end of the detection period is the open time plus 2500 ms, taken modulo 2^32: when that sum
// wraps, the clock before the wrap is already past it.
TEST_F(SingleFrameTest, TheEndOfTheDetectionPeriodWrapsWithTheClock) {
  struct Case {
    DWORD openedAt, now;  // ms
    bool detects;
  };
  // 2500 is 0x9C4. In the last case the end is 0x100 + 0x9C4 = 0xAC4 without a wrap, so 0x200 is
  // still too early. In the first, only 16 ms have passed, yet 0xFFFFFA10 is above the wrapped end
  // 0x3C4 and detection runs.
  const Case cases[] = {
      {0xFFFFFA00u, 0xFFFFFA10u, true},   // 0xFFFFFA00 + 2500 wraps to 0x3C4
      {0xFFFFFA00u, 0x000003C4u, false},  // exactly at the wrapped sum
      {0xFFFFFA00u, 0x000003C5u, true},
      {0x00000100u, 0x00000200u, false},
  };
  // How many times the millisecond clock has already passed 2^32. The division by 1000 comes
  // before the shift.
  std::uint64_t wraps = win16::ClockMicros() / 1000 >> 32;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.openedAt << " " << c.now);
    // Each case takes the next period of 2^32 ms, so the full clock rises even where the low 32
    // bits fall, as from 0xFFFFFA10 to 0x3C4. timeGetTime() sees only those low bits.
    win16::SetVirtualClock(((++wraps << 32) + c.now) * 1000);  // the clock runs only forward
    ASSERT_EQ(timeGetTime(), c.now);
    driver.ClearRecords();
    DriverState.DetectInProgress = 1;
    DriverState.OpenDetectPending = 1;
    // Closes the other way to a real frame, a pending open with automatic detection, so that only
    // the elapsed time decides.
    DriverState.Source.AutoDetect = 0;
    DriverState.OpenDetectTime = c.openedAt;
    ClientHeader h = Header(4800);
    EXPECT_EQ(CaptureSingleFrame(h.far), DV_ERR_OK);
    EXPECT_EQ(driver.LastCommand(4).has_value(), c.detects);
    EXPECT_EQ(DriverState.OpenDetectPending, c.detects ? 0 : 1);
  }
}

TEST_F(SingleFrameTest, DetectionSwitchesTheStandardOnlyWhenTheAnswerDiffers) {
  win16::SetVirtualClock(win16::ClockMicros() + 10'000'000);
  DriverState.DetectInProgress = 1;
  DriverState.OpenDetectPending = 1;
  // 3000 ms is past the 2500 ms period, so each case detects. This is set once before the loop:
  // the first detection clears OpenDetectPending, but an expired period leads to a detection
  // without it as well.
  DriverState.OpenDetectTime = timeGetTime() - 3000;
  driver.AnswerCommand(3, 1);
  struct Case {
    INT16 before;
    BYTE status;  // decoder register 0x00: bit 4 set for a 625-line signal
    INT16 after;
    bool switches;
  };
  for (Case c : {Case{kStandardNtsc, 0x00, kStandardNtsc, false}, Case{kStandardNtsc, 0x10, kStandardPal, true},
                 Case{kStandardPal, 0x10, kStandardPal, false}, Case{kStandardPal, 0x00, kStandardNtsc, true}}) {
    SCOPED_TRACE(testing::Message() << c.before << " " << int(c.status));
    driver.ClearRecords();
    driver.AnswerDecoder(kOpDecoderRead, 1).OutputByte(15, c.status);
    DriverState.Source.InputStandard = c.before;
    // Zero marks the width as untouched. A switch writes 370 for PAL or 320 for NTSC, so a width
    // of 0 afterwards proves that none took place.
    DriverState.ExtInWidth = 0;
    ClientHeader h = Header(4800);
    EXPECT_EQ(CaptureSingleFrame(h.far), DV_ERR_OK);
    EXPECT_EQ(DriverState.Source.InputStandard, c.after);
    std::vector<DWORD> commands = driver.EngineCommands();
    bool switched = !commands.empty() && commands.front() == 13;  // the switch starts with the engine off
    EXPECT_EQ(switched, c.switches);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), 4u);  // then a real frame
    EXPECT_EQ(DriverState.ExtInWidth, c.switches ? (c.after == kStandardPal ? 370 : 320) : 0);
  }
}

TEST_F(SingleFrameTest, PlaceholdersFadeFromBlackToWhiteAndARealFrameStartsAgain) {
  DriverState.DetectInProgress = 1;
  DriverState.Source.AutoDetect = 0;
  DriverState.OpenDetectTime = timeGetTime();
  // The 64 bytes beyond the image are a guard of 32 words that must stay zero.
  ClientHeader h = Header(4800 + 64);
  // Call 1 writes level 0 and call 32 writes level 31, the brightest. Calls 33 and 34 show that
  // the level then stays there and does not wrap to black.
  for (DWORD call = 1; call <= 34; ++call) {
    SCOPED_TRACE(call);
    ASSERT_EQ(CaptureSingleFrame(h.far), DV_ERR_OK);
    DWORD level = std::min<DWORD>(call - 1, 31);
    // The same 5-bit level goes into all three colour fields, which makes a grey: level 1 gives
    // 0x0421 and level 31 gives 0x7FFF.
    WORD grey = static_cast<WORD>(level << 10 | level << 5 | level);
    EXPECT_TRUE(AllWords(h.data.host, 2400, grey)) << std::hex << WordAt(h.data.host, 0);
    EXPECT_TRUE(AllWords(h.data.host + 4800, 32, 0));  // past the image nothing is written
  }
  EXPECT_EQ(WordAt(h.data.host, 0), 0x7FFF);
  EXPECT_EQ(driver.CallCount(), 0u);

  // The real frame sets the fade level back to 0, so the next placeholder is black again and the
  // one after it is 0x0421.
  DriverState.DetectInProgress = 0;  // a real frame in between
  ASSERT_EQ(CaptureSingleFrame(h.far), DV_ERR_OK);
  DriverState.DetectInProgress = 1;
  ASSERT_EQ(CaptureSingleFrame(h.far), DV_ERR_OK);
  EXPECT_TRUE(AllWords(h.data.host, 2400, 0x0000));
  ASSERT_EQ(CaptureSingleFrame(h.far), DV_ERR_OK);
  EXPECT_TRUE(AllWords(h.data.host, 2400, 0x0421));
}

// A placeholder is biSizeImage / 2 whole words; an odd last byte and everything after stay as they were.
TEST_F(SingleFrameTest, APlaceholderWritesWholeWordsOfTheImageOnly) {
  DriverState.DetectInProgress = 1;
  DriverState.OpenDetectTime = timeGetTime();
  // The sizes cover no words at all (0 and 1), one word with and without an odd byte (2 and 3),
  // and 4801, where 2400 words are written and byte 4800 keeps its 0xEE.
  for (DWORD sizeImage : {DWORD{0}, DWORD{1}, DWORD{2}, DWORD{3}, DWORD{4801}}) {
    SCOPED_TRACE(sizeImage);
    SetImage(40, 30, sizeImage);
    // Level 3 gives the word 3 << 10 | 3 << 5 | 3 = 0x0C63, which differs from the 0xEE filling in
    // both bytes.
    DriverState.FadeLevel = 3;
    ClientHeader h = Header(4810);
    std::memset(h.data.host, 0xEE, 4810);
    ASSERT_EQ(CaptureSingleFrame(h.far), DV_ERR_OK);
    EXPECT_TRUE(AllWords(h.data.host, sizeImage / 2, 0x0C63));
    for (DWORD i = sizeImage / 2 * 2; i < 4810; ++i) ASSERT_EQ(h.data.host[i], 0xEE) << "byte " << i;
    // The header reports the full image size even when it is odd: 4801, although only 4800 bytes
    // were written.
    EXPECT_EQ(h.hdr->dwBytesUsed, sizeImage);
    EXPECT_EQ(DriverState.FadeLevel, 4u);
  }
}

TEST_F(SingleFrameTest, APlaceholderRunsOnAcrossTheTilesOfALargeBuffer) {
  // 614400 bytes, a little over nine tiles of 64 KB, so the fill has to cross several tile
  // borders. Level 2 makes the word 0x0842.
  SetImage(640, 480, 1280 * 480);
  DriverState.DetectInProgress = 1;
  DriverState.OpenDetectTime = timeGetTime();
  DriverState.FadeLevel = 2;
  ClientHeader h = Header(1280 * 480 + 2);
  std::memset(h.data.host, 0xEE, 1280 * 480 + 2);
  ASSERT_EQ(CaptureSingleFrame(h.far), DV_ERR_OK);
  EXPECT_TRUE(AllWords(h.data.host, 1280 * 480 / 2, 0x0842));
  EXPECT_EQ(WordAt(h.data.host, 1280 * 480 / 2), 0xEEEE);
  // The same bytes through the tiled selectors the client would use.
  for (DWORD offset : {0xFFFEu, 0x10000u, 0x4FFFEu, 1280u * 480 - 2}) {
    // The offsets are the last word of the first tile, the first word of the second, the last word
    // of the fifth and the last word of the image. Those are where a wrong step between selectors
    // would show.
    const std::uint8_t* p = win16::Resolve(win16::HugeAdd(h.data.base, offset), 2);
    ASSERT_NE(p, nullptr) << offset;
    EXPECT_EQ(p[0] | p[1] << 8, 0x0842) << offset;
  }
}

TEST_F(SingleFrameTest, TheHeaderComesBackAsAKeyFrameWithThePlatformTime) {
  // Puts the platform's clock well away from the engine time answered below, so the header's time
  // shows which of the two was used.
  win16::SetVirtualClock(win16::ClockMicros() + 77'000'000);
  driver.AnswerCommand(4, 1).Output(104, kEngineTime);
  for (WORD detecting : {0, 1}) {  // a real frame and a placeholder
    SCOPED_TRACE(detecting);
    DriverState.DetectInProgress = detecting;
    DriverState.OpenDetectTime = timeGetTime();
    // The buffer is larger than the image, so a used size of 4800 must come from the image and not
    // from the 6000 bytes.
    ClientHeader h = Header(6000, VHDR_PREPARED);
    EXPECT_EQ(CaptureSingleFrame(h.far), DV_ERR_OK);
    EXPECT_EQ(h.hdr->dwFlags, VHDR_PREPARED | VHDR_KEYFRAME);
    EXPECT_EQ(h.hdr->dwBytesUsed, 4800u);
    EXPECT_EQ(h.hdr->dwTimeCaptured, timeGetTime());
    // The key frame flag is added to the flags already there. VHDR_DONE is neither required nor
    // cleared, unlike when a buffer joins the stream's queue.
    ClientHeader done = Header(4800, VHDR_PREPARED | VHDR_DONE);
    EXPECT_EQ(CaptureSingleFrame(done.far), DV_ERR_OK);
    EXPECT_EQ(done.hdr->dwFlags, VHDR_PREPARED | VHDR_DONE | VHDR_KEYFRAME);
  }
}

TEST_F(SingleFrameTest, ARealFrameGoesToTheEngineWithTheCallersBuffer) {
  ClientHeader h = Header(4800);
  driver.AnswerCommand(4, 0);  // a failed capture is still reported as a frame
  EXPECT_EQ(CaptureSingleFrame(h.far), DV_ERR_OK);
  auto frame = driver.LastCommand(4);
  ASSERT_TRUE(frame);
  // The engine is given the far pointer from the client's own header, so the frame lands in the
  // caller's buffer without a copy in between.
  EXPECT_EQ(frame->InU32(24), h.data.base);
  EXPECT_EQ(frame->InU32(20), 40u);
  EXPECT_EQ(h.hdr->dwBytesUsed, 4800u);
}

}  // namespace
}  // namespace orvcap_test
