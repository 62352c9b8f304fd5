// The driver's own hardware operations run against the board: the decoder and capture-unit state
// they leave, the pictures they capture, standard detection, and every fault as the driver sees it.
#include <cstring>

#include "board/driver_on_board.h"
#include "board/test_pattern.h"
#include "capture/formats.h"
#include "state/driver_state.h"
#include "hw/capture_unit.h"
#include "hw/decoder.h"
#include "hw/engine.h"
#include "hw/escape.h"
#include "hw/standard.h"
#include "win16/gdi/gdi.h"

namespace orvcap_test {
namespace {

using board::Input;
using board::Picture;
using board::Standard;

// Runs the driver's hardware operations against the emulated board and checks both sides of each
// step: what the operation returns or records in DriverState, and what the board's registers,
// status and captured pixels show. Open takes the steps in the order a capture needs: acquire the
// unit, start it, select the input, apply the standard, then set the format. The clock then moves
// forward so that complete frames exist before EngineCaptureFrame copies one into a client DIB.
// The fault test makes single escapes fail, to see how the failure reaches the driver's caller.
class DriverOnBoard : public DriverOnBoardTest {
 protected:
  void SetUp() override {
    DriverOnBoardTest::SetUp();
    // The base SetUp replaces the whole DriverState record, so the format has to be set after it
    // or it would be lost.
    DriverState.Format = {0, 0, 8};
  }
  // The external-in open's hardware steps, then the capture format.
  void Open(INT16 connector, INT16 standard, LONG width, LONG height) {
    DriverState.Source.InputConnector = connector;
    DriverState.Source.InputStandard = standard;
    // A failed ASSERT leaves this helper but not the test that called it: the test goes on with a
    // half-opened unit, and its later failures follow from the first.
    ASSERT_EQ(CaptureUnitAcquire(), 1);
    ASSERT_EQ(CaptureUnitStart(), 1);
    DecoderSelectInput(connector);
    ASSERT_EQ(ApplyVideoStandard(standard), 1);
    SetCaptureFormat(width, height);
  }
  void SetCaptureFormat(LONG width, LONG height) {
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 16;
    // The leading :: names the driver's function. Without it the fixture's own method of the same
    // name hides that function, and the call does not compile.
    ASSERT_EQ(::SetCaptureFormat(&h, sizeof h), DV_ERR_OK);
  }
};

TEST_F(DriverOnBoard, TheOpenSequenceLeavesTheDecoderAndTheUnitAsTheDriverMeansThem) {
  ASSERT_EQ(DecoderProbe(), 1);
  ASSERT_EQ(QueryDisplayInfo(), 1);
  EXPECT_STREQ(VendorKeyName(), "Orvanel");
  ASSERT_EQ(CaptureUnitAcquire(), 1);
  EXPECT_EQ(board_.GrantedHandle(), DriverState.CaptureUnitHandle);
  ASSERT_TRUE(client_.DecoderWrite(0x0C, 0x12).ok());  // to see the reset
  ASSERT_EQ(CaptureUnitStart(), 1);
  EXPECT_TRUE(board_.UnitRunning());
  EXPECT_EQ(board_.UnitRegister(176), 3u);
  EXPECT_EQ(board_.DecoderRegister(0x0C), 0xD8);  // SRESET: power-on contrast
  EXPECT_EQ(board_.DecoderRegister(0x12), 0x02);
  EXPECT_EQ(board_.DecoderRegister(0x1B), 0x04);
  EXPECT_EQ(board_.DecoderRegister(0x0B), 0x20);

  DecoderSelectInput(kConnectorSVideo);
  EXPECT_EQ(board_.DecoderRegister(0x01), 0x78);
  EXPECT_EQ(board_.DecoderRegister(0x1A), 0x80);
  EXPECT_EQ(board_.DecoderRegister(0x0B), 0xE0);
  DriverState.Source.InputStandard = kStandardPal;
  // Contrast 127 arrives in register 0x0C as 0xFE, twice its value. The fixture's 108 doubled is
  // 0xD8, which the register already holds after the reset, so it could not show that the setting
  // was written.
  DriverState.Source.Contrast = 127;
  ASSERT_EQ(ApplyVideoStandard(kStandardPal), 1);
  const std::pair<std::uint8_t, std::uint8_t> pal[] = {
      {0x03, 0x23}, {0x04, 0x16}, {0x05, 0x40}, {0x06, 0x9A}, {0x07, 0x00}, {0x08, 0x03}, {0x09, 0x3C},
      {0x0C, 0xFE}, {0x18, 0x7F}, {0x19, 0x72}, {0x0A, 0xFF}, {0x0D, 0xFE}, {0x0E, 0xB4}, {0x1E, 0x7F}};
  for (auto [reg, value] : pal) EXPECT_EQ(board_.DecoderRegister(reg), value) << int(reg);
  board::Window w = board_.CaptureWindow();
  EXPECT_EQ(w.width, 370u);
  EXPECT_EQ(w.height, 275u);
  EXPECT_EQ(board_.UnitRegister(149), w.width);
  EXPECT_EQ(board_.UnitRegister(150), w.height);
  EXPECT_EQ(board_.UnitRegister(151), w.pitch);
  EXPECT_EQ(board_.UnitRegister(152), w.base);
  // Registers 153 and 154 bound the window's lines: 301 - 26 = 275, the height expected above.
  EXPECT_EQ(board_.UnitRegister(153), 26u);
  EXPECT_EQ(board_.UnitRegister(154), 301u);
  EXPECT_EQ(board_.UnitRegister(144), 0x209u);
  EXPECT_EQ(board_.UnitRegister(192), 0x107u);
  EXPECT_TRUE(board_.EngineEnabled());
  EXPECT_EQ(board_.DecoderStatus() & 0xD0, 0xD0);  // the default board's PAL pattern, locked

  SetCaptureFormat(176, 144);
  EXPECT_EQ(board_.CaptureWidth(), 176u);
  EXPECT_EQ(board_.CaptureHeight(), 144u);
  // The flag is driver state until EngineSetFilters carries it to the board. Register 144 held
  // 0x209 after the standard was applied and must now read 9, with bit 0x200 gone.
  DriverState.Format.BobVideo = 1;
  EngineSetFilters();
  EXPECT_EQ(board_.UnitRegister(144), 9u);
  ASSERT_EQ(CaptureUnitRelease(), 1);
  EXPECT_EQ(board_.GrantedHandle(), 0u);
  EXPECT_FALSE(board_.UnitRunning());
}

TEST_F(DriverOnBoard, EngineCaptureFrameGivesTheBarsOfEitherInputInEitherStandard) {
  struct Case {
    INT16 connector, standard;
    LONG width, height;
  };
  for (Case c : {Case{kConnectorComposite, kStandardNtsc, 320, 240}, Case{kConnectorSVideo, kStandardPal, 352, 288},
                 Case{kConnectorComposite, kStandardPal, 640, 480}, Case{kConnectorSVideo, kStandardNtsc, 160, 120}}) {
    SCOPED_TRACE(testing::Message() << "connector " << c.connector << ", standard " << c.standard);
    board_.PowerOn();
    // The handle from the previous pass belongs to a unit granted before the board was powered on
    // again, so the driver forgets it and Open acquires a new one.
    DriverState.CaptureUnitHandle = 0;
    Input input = c.connector == kConnectorComposite ? Input::Composite : Input::SVideo;
    board_.SetSource(input, {Picture::Bars, c.standard == kStandardPal ? Standard::Pal : Standard::Ntsc});
    Open(c.connector, c.standard, c.width, c.height);
    // The NTSC count serves the PAL cases too: four NTSC frames last about 133 ms, more than three
    // PAL frames of 40 ms, so complete frames of either standard have gone by.
    GoToFrame(Standard::Ntsc, 4);
    Dib& dib = NewDib(static_cast<int>(c.width), static_cast<int>(c.height));
    DWORD time = 0xDEADBEEF;
    ASSERT_EQ(EngineCaptureFrame(dib.block.base, &time), 1);
    EXPECT_NE(time, 0xDEADBEEFu);
    for (int bar = 0; bar < board::kBarCount; ++bar) {
      // The middle of a bar, with eight bars across the width: at 320 pixels bar 0 is read at x =
      // 20, bar 1 at 60 and bar 7 at 300, well away from the blurred edges.
      int x = (2 * bar + 1) * static_cast<int>(c.width) / 16;
      EXPECT_TRUE(Near(dib.Pixel(x, static_cast<int>(c.height) / 3), BarRgb(bar))) << board::kBars[bar].name;
    }
    // Column 0 is in the white bar higher up, so black on the last line also shows that the
    // picture is not upside down.
    EXPECT_TRUE(Near(dib.Pixel(0, static_cast<int>(c.height) - 1), {0, 0, 0}));
  }
}

TEST_F(DriverOnBoard, DetectionFindsTheSignalsStandardWhileTheWrongTableGivesNoPicture) {
  board::FaultConfig f;
  f.wrongStandard[static_cast<int>(Input::Composite)] = true;  // composite now carries PAL bars
  board_.SetFaults(f);
  Open(kConnectorComposite, kStandardNtsc, 320, 240);
  EXPECT_EQ(board_.DecoderStatus() & 0x40, 0);  // no lock
  GoToFrame(Standard::Pal, 3);
  Dib& wrong = NewDib(320, 240);
  DWORD time = 0;
  // The capture succeeds although the decoder has no lock. Its result tells that a frame was
  // copied, not that the frame is a usable picture, so the pixels are judged separately.
  ASSERT_EQ(EngineCaptureFrame(wrong.block.base, &time), 1);
  int bars = 0;
  for (int bar = 0; bar < board::kBarCount - 1; ++bar)
    bars += Near(wrong.Pixel(20 + 40 * bar, 80), BarRgb(bar)) ? 1 : 0;
  // Up to two of the seven bars compared may match by chance; a real picture would match them all.
  EXPECT_LT(bars, 3);

  ASSERT_EQ(DecoderDetectStandard(), kStandardPal);
  DriverState.Source.InputStandard = kStandardPal;
  ASSERT_EQ(ApplyVideoStandard(kStandardPal), 1);
  EXPECT_EQ(board_.DecoderStatus() & 0x40, 0x40);
  // From frame 3 to frame 5 two whole PAL frames, 80 ms, pass after the switch, so a frame taken
  // under the new table is there to capture.
  GoToFrame(Standard::Pal, 5);
  Dib& right = NewDib(320, 240);
  ASSERT_EQ(EngineCaptureFrame(right.block.base, &time), 1);
  for (int bar = 0; bar < board::kBarCount; ++bar)
    EXPECT_TRUE(Near(right.Pixel(20 + 40 * bar, 80), BarRgb(bar))) << bar;

  DecoderSelectInput(kConnectorSVideo);  // the default S-Video source is PAL too
  EXPECT_EQ(DecoderDetectStandard(), kStandardPal);
  // DriverState still names PAL as the input standard here, so the NTSC answer for composite comes
  // from the signal and not from what the driver remembers.
  board_.SetFaults({});
  DecoderSelectInput(kConnectorComposite);
  EXPECT_EQ(DecoderDetectStandard(), kStandardNtsc);
}

TEST_F(DriverOnBoard, EveryFaultIsSeenByTheDriversOperations) {
  // Starts from an empty configuration on each call, so a word replaces the fault before it
  // instead of adding to it: DecoderProbe succeeds again as soon as "no-display-info" follows
  // "no-decoder".
  auto faulted = [&](const char* word) {
    board::BoardConfig config;
    host::Status applied = board::ApplyBoardWord("fault", word, config);
    EXPECT_TRUE(applied) << (applied ? "" : applied.error().Message());
    board_.SetFaults(config.faults);
  };
  faulted("no-decoder");
  EXPECT_EQ(DecoderProbe(), 0);
  faulted("no-display-info");
  EXPECT_EQ(DecoderProbe(), 1);
  EXPECT_EQ(QueryDisplayInfo(), 0);
  faulted("unit-refused");
  EXPECT_EQ(CaptureUnitAcquire(), 0);
  EXPECT_EQ(DriverState.CaptureUnitHandle, 0u);
  // A fault with fail=once is used up by the first escape it matches. The pair of calls therefore
  // shows a failure and then a success, and that the failed attempt leaves nothing behind that
  // blocks a retry.
  faulted("escape=10010:op=2:fail=once");
  EXPECT_EQ(CaptureUnitAcquire(), 0);
  EXPECT_EQ(CaptureUnitAcquire(), 1);
  faulted("escape=10040:cmd=1:fail=once");
  EXPECT_EQ(CaptureUnitStart(), 0);
  EXPECT_EQ(CaptureUnitStart(), 1);
  faulted("escape=10004:op=0");
  EXPECT_EQ(DecoderDetectStandard(), kStandardNtsc);  // a failed read counts as NTSC
  // NTSC is also the answer when there is nothing to measure, so the status is checked for zero
  // first, to tell a missing signal from a real NTSC one.
  faulted("no-signal=svideo");
  DecoderSelectInput(kConnectorSVideo);
  EXPECT_EQ(board_.DecoderStatus(), 0);
  EXPECT_EQ(DecoderDetectStandard(), kStandardNtsc);  // no 625-line bit without a signal
  faulted("wrong-standard=svideo");
  EXPECT_EQ(DecoderDetectStandard(), kStandardNtsc);  // the PAL pattern turned NTSC
  faulted("none");
  DecoderSelectInput(kConnectorComposite);

  faulted("escape=10040:cmd=3:fail=once");
  EXPECT_EQ(ApplyVideoStandard(kStandardNtsc), 0);
  EXPECT_FALSE(board_.EngineEnabled());  // left off, as the switch leaves it
  EXPECT_EQ(ApplyVideoStandard(kStandardNtsc), 1);
  EXPECT_TRUE(board_.EngineEnabled());
  SetCaptureFormat(160, 120);
  Dib& dib = NewDib(160, 120);
  GoToFrame(Standard::Ntsc, 2);
  faulted("escape=10040:cmd=4:fail=once");
  // The marker value shows whether a time was written: a failed capture must leave the caller's
  // variable as it was.
  DWORD time = 0xDEADBEEF;
  EXPECT_EQ(EngineCaptureFrame(dib.block.base, &time), 0);
  EXPECT_EQ(time, 0xDEADBEEFu);
  EXPECT_EQ(EngineCaptureFrame(dib.block.base, &time), 1);
  faulted("escape=10040:cmd=10:fail=always");
  EXPECT_EQ(EngineStreamTime(), kNoStreamTime);
  // Here the escape gives a chosen answer instead of failing outright; the driver has to take -1
  // as a failure too.
  faulted("escape=10040:cmd=7:answer=-1");
  EXPECT_EQ(EngineStreamInit(), 0);
  faulted("none");
  EXPECT_EQ(EngineStreamInit(), 1);
  EXPECT_EQ(EngineStreamStart(), 1);
  EXPECT_TRUE(board_.StreamRunning());
  EXPECT_EQ(EngineStreamStop(), 1);
  EXPECT_FALSE(board_.StreamRunning());
}

}  // namespace
}  // namespace orvcap_test
