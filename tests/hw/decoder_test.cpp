// Decoder programming: probe, reset and set-up, input selection, picture, the standard tables on
// the board, detection, and the three register shadows.
#include <gtest/gtest.h>

#include <array>
#include <tuple>
#include <utility>

#include "board/driver_on_board.h"
#include "board/decoder.h"
#include "board/test_pattern.h"
#include "capture/formats.h"
#include "state/driver_state.h"
#include "escape/registers.h"
#include "hw/capture_unit.h"
#include "hw/decoder.h"
#include "hw/engine.h"
#include "hw/standard.h"
#include "support/hardware_fixture.h"
#include "support/packets.h"
#include "win16/gdi/display_driver.h"
#include "win16/gdi/gdi.h"

namespace orvcap_test {
namespace {

namespace reg = escape::decoder::reg;

struct Shadows {
  BYTE iform, control, adc;
  friend bool operator==(const Shadows&, const Shadows&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Shadows& s) {
    return os << std::hex << "iform 0x" << int(s.iform) << " control 0x" << int(s.control) << " adc 0x" << int(s.adc)
              << std::dec;
  }
};

Shadows CurrentShadows() { return {DriverState.DecoderIform, DriverState.DecoderControl, DriverState.DecoderAdc}; }

void SetShadows(Shadows s) {
  DriverState.DecoderIform = s.iform;
  DriverState.DecoderControl = s.control;
  DriverState.DecoderAdc = s.adc;
}

using DecoderTest = HardwareTest;

TEST_F(DecoderTest, ProbeNeedsSuccessAndAPresenceByte) {
  struct Case {
    INT16 result;
    BYTE presence;
    WORD expected;
  };
  for (Case c : {Case{1, 1, 1}, Case{1, 0x80, 1}, Case{3, 0xFF, 1}, Case{1, 0, 0}, Case{0, 1, 0}, Case{-1, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << "result " << c.result << " presence " << int(c.presence));
    driver.AnswerDecoder(kOpDecoderProbe, c.result).OutputByte(15, c.presence);
    EXPECT_EQ(DecoderProbe(), c.expected);
  }
}

TEST_F(DecoderTest, ProbeAnsweredWithoutOutputFindsNoDecoder) {
  EXPECT_EQ(DecoderProbe(), 0);
  EXPECT_EQ(driver.Records().at(0).result, 1);
}

TEST_F(DecoderTest, DetectStandardReadsTheLineCountBit) {
  struct Case {
    INT16 result;
    BYTE status;
    WORD expected;
  };
  for (Case c : {Case{1, 0x10, kStandardPal}, Case{1, 0xFF, kStandardPal}, Case{1, 0xEF, kStandardNtsc},
                 Case{1, 0x00, kStandardNtsc}, Case{0, 0x10, kStandardNtsc}, Case{-1, 0x10, kStandardNtsc}}) {
    SCOPED_TRACE(testing::Message() << "result " << c.result << " status " << int(c.status));
    driver.AnswerDecoder(kOpDecoderRead, c.result).OutputByte(15, c.status);
    EXPECT_EQ(DecoderDetectStandard(), c.expected);
  }
  // A read that succeeds without writing the status byte reads status 0: NTSC.
  driver.ClearRules();
  EXPECT_EQ(DecoderDetectStandard(), kStandardNtsc);
}

TEST_F(DecoderTest, InitResetsThenSetsUpAndGivesTheShadowsTheirWorkingValues) {
  SetShadows({0xFF, 0xFF, 0xFF});
  EXPECT_EQ(DecoderInit(), 1);
  EXPECT_EQ(driver.Steps(),
            DecoderSteps({{reg::kSreset, 0x01}, {reg::kOform, 0x02}, {reg::kVtc, 0x04}, {reg::kControl, 0x20}}));
  EXPECT_EQ(CurrentShadows(), (Shadows{0x18, 0x20, 0x80}));
}

TEST_F(DecoderTest, SelectInputWritesTheThreeShadowsInOrder) {
  struct Case {
    INT16 connector;
    Shadows after;
  };
  // Only 1 selects composite; every other value is S-Video.
  for (Case c : {Case{1, {0x58, 0x20, 0x82}}, Case{0, {0x78, 0xE0, 0x80}}, Case{2, {0x78, 0xE0, 0x80}},
                 Case{-1, {0x78, 0xE0, 0x80}}}) {
    SCOPED_TRACE(c.connector);
    SetShadows({0x18, 0x20, 0x80});
    driver.ClearRecords();
    EXPECT_EQ(DecoderSelectInput(c.connector), 1);
    EXPECT_EQ(CurrentShadows(), c.after);
    EXPECT_EQ(driver.Steps(),
              DecoderSteps({{reg::kIform, c.after.iform}, {reg::kAdc, c.after.adc}, {reg::kControl, c.after.control}}));
  }
}

TEST_F(DecoderTest, ShadowsAfterCompositeSVideoComposite) {
  DecoderInit();
  DecoderSetPicture(255, 0, 255);  // sets the three ninth bits in the control shadow
  ASSERT_EQ(DriverState.DecoderControl, 0x27);
  struct Switch {
    INT16 connector;
    Shadows after;
  };
  for (Switch s : {Switch{1, {0x58, 0x27, 0x82}}, Switch{0, {0x78, 0xE7, 0x80}}, Switch{1, {0x58, 0x27, 0x82}}}) {
    SCOPED_TRACE(s.connector);
    DecoderSelectInput(s.connector);
    EXPECT_EQ(CurrentShadows(), s.after);
  }
}

TEST_F(DecoderTest, ShadowsChangeEvenWhenTheWritesFail) {
  SetShadows({0x18, 0x20, 0x80});
  driver.FailAlways();
  DecoderSelectInput(0);
  EXPECT_EQ(CurrentShadows(), (Shadows{0x78, 0xE0, 0x80}));
  EXPECT_EQ(driver.DecoderWrites().size(), 3u);
}

struct PictureCase {
  WORD contrast, brightness, color;
  BYTE bright, contrastLo, satU, satV;
  BYTE ninthBits;  // bits 2 (contrast), 1 (U), 0 (V) of register 0x0B
  friend void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << "contrast " << c.contrast << " brightness " << c.brightness << " colour " << c.color;
  }
};

class PictureValues : public HardwareTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PictureValues, RegistersAndNinthBits) {
  const PictureCase& c = GetParam();
  // Bits 7-3 of the control shadow stay as they were; bits 2-0 are set or cleared.
  constexpr BYTE kOtherBits = 0xF8;
  DriverState.DecoderControl = kOtherBits | (~c.ninthBits & 0x07);
  EXPECT_EQ(DecoderSetPicture(c.contrast, c.brightness, c.color), 1);
  BYTE control = static_cast<BYTE>(kOtherBits | c.ninthBits);
  EXPECT_EQ(driver.Steps(), DecoderSteps({{reg::kBright, c.bright},
                                          {reg::kContrastLo, c.contrastLo},
                                          {reg::kSatULo, c.satU},
                                          {reg::kSatVLo, c.satV},
                                          {reg::kControl, control}}));
  EXPECT_EQ(DriverState.DecoderControl, control);
}

INSTANTIATE_TEST_SUITE_P(
    Hardware, PictureValues,
    ::testing::Values(
        // The same value for all three settings.
        PictureCase{0, 0, 0, 0x80, 0x00, 0x00, 0x00, 0}, PictureCase{36, 36, 36, 0xA4, 0x48, 0x48, 0x00, 0},
        PictureCase{37, 37, 37, 0xA5, 0x4A, 0x4A, 0x00, 0}, PictureCase{38, 38, 38, 0xA6, 0x4C, 0x4C, 0x02, 0},
        PictureCase{108, 108, 108, 0xEC, 0xD8, 0xD8, 0x8E, 0}, PictureCase{127, 127, 127, 0xFF, 0xFE, 0xFE, 0xB4, 0},
        PictureCase{128, 128, 128, 0x00, 0x00, 0x00, 0xB6, 0x06},
        PictureCase{255, 255, 255, 0x7F, 0xFE, 0xFE, 0xB4, 0x07},
        // The defaults, and settings apart so that no two can be swapped unnoticed.
        PictureCase{108, 127, 127, 0xFF, 0xD8, 0xFE, 0xB4, 0}, PictureCase{128, 0, 0, 0x80, 0x00, 0x00, 0x00, 0x04},
        PictureCase{0, 255, 128, 0x7F, 0x00, 0x00, 0xB6, 0x02},
        // Only the low 8 bits of each argument count.
        PictureCase{0x17F, 0x200, 0x101, 0x80, 0xFE, 0x02, 0x00, 0}));

// The standard tables on the board: what the decoder makes of a signal with the registers the
// driver writes, and the picture that comes out of it.
class StandardTableOnBoard : public orvcap_test::DriverOnBoardTest {
 protected:
  static constexpr int kWidth = 320, kHeight = 240;
  static constexpr std::uint64_t kFramesToWait = 3;

  void SetUp() override {
    DriverOnBoardTest::SetUp();
    ASSERT_EQ(CaptureUnitAcquire(), 1);
    ASSERT_EQ(CaptureUnitStart(), 1);  // the decoder reset, then set up
    DecoderSelectInput(kConnectorComposite);
  }

  static board::Standard BoardStandard(INT16 standard) {
    return standard == kStandardPal ? board::Standard::Pal : board::Standard::Ntsc;
  }
  void SignalIs(INT16 standard) {
    board_.SetSource(board::Input::Composite, {board::Picture::Bars, BoardStandard(standard)});
  }
  bool Locked() const { return escape::GetBits(board_.DecoderStatus(), board::reg::kHloc) != 0; }

  // Switches the open driver to `standard` as a change of standard does, and captures a frame.
  orvcap_test::Dib& CaptureIn(INT16 standard) {
    DriverState.Source.InputStandard = standard;
    EXPECT_EQ(ApplyVideoStandard(standard), 1);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = kWidth;
    h.biHeight = kHeight;
    h.biPlanes = 1;
    h.biBitCount = 16;
    EXPECT_EQ(SetCaptureFormat(&h, sizeof h), DV_ERR_OK);
    GoToFrame(BoardStandard(standard), kFramesToWait);
    orvcap_test::Dib& dib = NewDib(kWidth, kHeight);
    DWORD time = 0;
    EXPECT_EQ(EngineCaptureFrame(dib.block.base, &time), 1);
    return dib;
  }
};

TEST_F(StandardTableOnBoard, EachTableLocksToItsOwnStandardOnly) {
  // From one table to the other and back, so that neither rides on what the reset left.
  for (INT16 table : {kStandardPal, kStandardNtsc, kStandardPal, kStandardNtsc}) {
    SCOPED_TRACE(testing::Message() << "table " << table);
    const Shadows shadows = CurrentShadows();
    ASSERT_EQ(DecoderSetStandard(table), 1);
    EXPECT_EQ(CurrentShadows(), shadows) << "the table touches none of the shadowed registers";
    for (INT16 signal : {kStandardPal, kStandardNtsc}) {
      SignalIs(signal);
      EXPECT_EQ(Locked(), signal == table) << "signal " << signal;
    }
  }
}

TEST_F(StandardTableOnBoard, ANumberOfNoStandardLeavesTheDecoderAsItWas) {
  ASSERT_EQ(DecoderSetStandard(kStandardPal), 1);
  auto registers = [this] {
    std::array<std::uint8_t, board::reg::kCount> values{};
    for (int r = 0; r < board::reg::kCount; ++r) values[r] = board_.DecoderRegister(static_cast<std::uint8_t>(r));
    return values;
  };
  const auto before = registers();
  for (INT16 other : {INT16{2}, INT16{-1}}) {
    EXPECT_EQ(DecoderSetStandard(other), 1);
    EXPECT_EQ(registers(), before) << other;
  }
}

TEST_F(StandardTableOnBoard, TheTableOfTheSignalsStandardGivesTheWholePictureInPlace) {
  for (INT16 standard : {kStandardPal, kStandardNtsc, kStandardPal}) {
    SCOPED_TRACE(testing::Message() << "standard " << standard);
    SignalIs(standard);
    const orvcap_test::Dib& dib = CaptureIn(standard);
    EXPECT_TRUE(Locked());
    // The bars fill the frame's width and the top three quarters of its height, each in its
    // eighth, to a pixel or two at their edges; below them begins the band.
    constexpr int kBarWidth = kWidth / board::kBarCount;
    constexpr int kBandTop = kHeight * board::kBandTopNumerator / board::kBandTopDenominator;
    constexpr int kEdge = 2;
    int wrong = 0, firstWrongX = -1, firstWrongY = -1;
    for (int y = 0; y < kBandTop - kEdge; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        int bar = x / kBarWidth;
        if (x % kBarWidth < kEdge / 2 || x % kBarWidth >= kBarWidth - kEdge / 2) continue;
        if (orvcap_test::Near(dib.Pixel(x, y), orvcap_test::BarRgb(bar))) continue;
        if (wrong++ == 0) std::tie(firstWrongX, firstWrongY) = std::pair(x, y);
      }
    }
    EXPECT_EQ(wrong, 0) << "first at (" << firstWrongX << ", " << firstWrongY << ")";
    int barsInBand = 0;
    for (int x = 0; x < kWidth; ++x) {
      barsInBand += orvcap_test::Near(dib.Pixel(x, kBandTop + kEdge), orvcap_test::BarRgb(x / kBarWidth)) ? 1 : 0;
    }
    EXPECT_LT(barsInBand, kWidth / 2) << "the bars run into the band";
  }
}

TEST_F(DecoderTest, OperationsThatIgnoreResultsReportSuccessWhenEveryWriteFails) {
  driver.FailAlways();
  EXPECT_EQ(DecoderInit(), 1);
  EXPECT_EQ(DecoderSelectInput(1), 1);
  EXPECT_EQ(DecoderSetPicture(1, 2, 3), 1);
  EXPECT_EQ(DecoderSetStandard(0), 1);
  // Nothing is retried and nothing is cut short: 4 + 3 + 5 + 15 writes.
  EXPECT_EQ(driver.DecoderWrites().size(), 27u);
}

}  // namespace
}  // namespace orvcap_test
