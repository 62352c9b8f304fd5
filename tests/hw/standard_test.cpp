// Video standard switching: the whole run of escapes, the external-in geometry, and the refused
// window.
#include <gtest/gtest.h>

#include "state/driver_state.h"
#include "escape/registers.h"
#include "hw/engine_steps.h"
#include "hw/standard.h"
#include "support/hardware_fixture.h"
#include "support/packets.h"

namespace orvcap_test {
namespace {

namespace reg = escape::decoder::reg;

// The order counts, because the tests compare whole step lists. The contrast written here, 0xD8,
// is replaced by the 0xFE of Picture(), which therefore has to come after the table.
Steps PalTable() {
  return DecoderSteps({{reg::kCrop, 0x23},
                       {reg::kVdelayLo, 0x16},
                       {reg::kVactiveLo, 0x40},
                       {reg::kHdelayLo, 0x9A},
                       {reg::kHactiveLo, 0x00},
                       {reg::kHscaleHi, 0x03},
                       {reg::kHscaleLo, 0x3C},
                       {reg::kContrastLo, 0xD8},
                       {reg::kWcUp, 0xCF},
                       {reg::kVscaleHi, 0x60},
                       {reg::kVscaleLo, 0x00},
                       {reg::kVpole, 0x00},
                       {reg::kAdelay, 0x7F},
                       {reg::kBdelay, 0x72},
                       {reg::kWcDn, 0x7F}});
}

// The same fifteen registers in the same order as for PAL; eight of the values differ.
Steps NtscTable() {
  return DecoderSteps({{reg::kCrop, 0x12},
                       {reg::kVdelayLo, 0x16},
                       {reg::kVactiveLo, 0xE0},
                       {reg::kHdelayLo, 0x78},
                       {reg::kHactiveLo, 0x80},
                       {reg::kHscaleHi, 0x02},
                       {reg::kHscaleLo, 0xAA},
                       {reg::kContrastLo, 0xD8},
                       {reg::kWcUp, 0xCF},
                       {reg::kVscaleHi, 0x60},
                       {reg::kVscaleLo, 0x00},
                       {reg::kVpole, 0x00},
                       {reg::kAdelay, 0x68},
                       {reg::kBdelay, 0x5D},
                       {reg::kWcDn, 0x7F}});
}

// Contrast 127, brightness 128, colour 255 over a control shadow of 0x20: the contrast value 254
// has no ninth bit, U 510 and V 436 have.
Steps Picture() {
  // The low bytes go to their own registers: 510 is 0x1FE and leaves 0xFE, 436 is 0x1B4 and leaves
  // 0xB4. Their two ninth bits turn the control shadow 0x20 into 0x23, written last. Brightness
  // 128 goes out as 0.
  return DecoderSteps({{reg::kBright, 0x00},
                       {reg::kContrastLo, 0xFE},
                       {reg::kSatULo, 0xFE},
                       {reg::kSatVLo, 0xB4},
                       {reg::kControl, 0x23}});
}

struct StandardCase {
  const char* name;
  INT16 standard;
  // The end line is not part of the window: 301 - 26 gives the 275 lines of PAL and 258 - 18 the
  // 240 of NTSC.
  DWORD firstLine, endLine;
  Steps table;
  LONG width, height;  // ExtInWidth and ExtInHeight afterwards
  friend void PrintTo(const StandardCase& c, std::ostream* os) { *os << c.name; }
};

class ApplyStandard : public HardwareTest, public ::testing::WithParamInterface<StandardCase> {
 protected:
  // Overriding SetUp replaces the base's, so that one has to be called first by hand. The picture
  // settings below are the ones that the numbers in Picture() are worked out from.
  void SetUp() override {
    HardwareTest::SetUp();
    DriverState.DecoderControl = 0x20;
    DriverState.Source.Contrast = 127;
    DriverState.Source.Brightness = 128;
    DriverState.Source.Color = 255;
    DriverState.Format.BobVideo = 1;
    DriverState.ExtInWidth = 100;  // the sizes of an earlier standard, with their rectangle
    DriverState.ExtInHeight = 50;
    DriverState.ExtInDestRect = {0, 0, 100, 50};
    AnswerWindow(driver);
  }
};

TEST_P(ApplyStandard, EngineOffWindowTablePictureGeometryEngineOn) {
  const StandardCase& c = GetParam();
  DriverState.Source.InputStandard = c.standard;
  EXPECT_EQ(ApplyVideoStandard(c.standard), 1);

  // The whole switch in order: engine off (13), window (3) with its registers, decoder table,
  // picture, engine on (12). For the unknown standard the table is empty, yet the window, the
  // picture and both engine commands are still sent.
  Steps expected = Concat({{Step::Command(13), Step::Command(3)},
                           WindowSteps(c.firstLine, c.endLine, true),
                           c.table,
                           Picture(),
                           {Step::Command(12)}});
  EXPECT_EQ(driver.Steps(), expected);
  EXPECT_EQ(DriverState.ExtInWidth, c.width);
  EXPECT_EQ(DriverState.ExtInHeight, c.height);
  RECT rect = DriverState.ExtInDestRect;
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, c.width);
  EXPECT_EQ(rect.bottom, c.height);

  // The standard already in force is applied again in full.
  driver.ClearRecords();
  EXPECT_EQ(ApplyVideoStandard(c.standard), 1);
  // The control shadow no longer starts from a fresh SetUp here, yet the picture must end in the
  // same 0x23: its bits are worked out anew, not added up.
  EXPECT_EQ(driver.Steps(), expected);
}

INSTANTIATE_TEST_SUITE_P(Hardware, ApplyStandard,
                         ::testing::Values(StandardCase{"Pal", 0, 26, 301, PalTable(), 370, 275},
                                           StandardCase{"Ntsc", 1, 18, 258, NtscTable(), 320, 240},
                                           // No table for an unknown standard, and no new frame size.
                                           StandardCase{"Unknown", 2, 18, 258, {}, 100, 50}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(HardwareTest, ApplyStandardSendsFortySevenEscapesBetweenThirteenAndTwelve) {
  AnswerWindow(driver);
  DriverState.Source.InputStandard = 0;
  ASSERT_EQ(ApplyVideoStandard(0), 1);
  std::vector<DWORD> commands = driver.EngineCommands();
  EXPECT_EQ(commands, (std::vector<DWORD>{13, 3, 12}));
  // The three engine commands, fifteen table writes and five picture writes make 23, which leaves
  // 24 escapes for the rest of the window's set-up.
  EXPECT_EQ(driver.Records().size(), 47u);
  EXPECT_EQ(driver.Steps().front(), Step::Command(13));
  EXPECT_EQ(driver.Steps().back(), Step::Command(12));
}

TEST_F(HardwareTest, ApplyStandardRefusedWindowLeavesEngineOffAndGeometryAlone) {
  // Zero and a negative result both count as a refusal.
  for (INT16 result : {0, -1}) {
    SCOPED_TRACE(result);
    driver.ClearRecords();
    DriverState.Source.InputStandard = 1;
    // These are the PAL sizes while NTSC is asked for, so a geometry updated too early would show
    // up as 320 x 240.
    DriverState.ExtInWidth = 370;
    DriverState.ExtInHeight = 275;
    DriverState.ExtInDestRect = {0, 0, 370, 275};
    DriverState.DecoderControl = 0x20;
    driver.AnswerCommand(3, result);
    EXPECT_EQ(ApplyVideoStandard(1), 0);
    // Nothing follows the refused command 3. In particular command 12 is not sent, so the engine
    // stays off after the return of 0.
    EXPECT_EQ(driver.Steps(), (Steps{Step::Command(13), Step::Command(3)}));
    EXPECT_EQ(DriverState.ExtInWidth, 370);
    EXPECT_EQ(DriverState.ExtInHeight, 275);
    EXPECT_EQ(DriverState.ExtInDestRect.right, 370);
    EXPECT_EQ(DriverState.ExtInDestRect.bottom, 275);
    EXPECT_EQ(DriverState.DecoderControl, 0x20);
  }
}

// Only the answer to command 3 decides the result. Command 13 comes before the window, and its
// failure is ignored just like those of the later steps.
TEST_F(HardwareTest, ApplyStandardIgnoresFailuresAfterTheWindow) {
  AnswerWindow(driver);
  driver.AnswerCommand(13, 0);
  driver.AnswerCommand(12, -1);
  driver.AnswerUnit(kOpUnitWrite, 0);
  // Calls are counted from 1 here and records from 0, so the call that fails is records[29] below.
  driver.FailCall(30, -1);  // a write in the middle of the decoder table
  DriverState.Source.InputStandard = 0;
  EXPECT_EQ(ApplyVideoStandard(0), 1);
  std::vector<EscapeRecord> records = driver.Records();
  ASSERT_EQ(records.size(), 47u);
  EXPECT_EQ(records[29].code, 10004);
  EXPECT_EQ(records[29].result, -1);
  // The last escape is still command 12: the engine is switched on again even though a decoder
  // write failed on the way.
  EXPECT_EQ(records.back().Selector(), 12u);
  EXPECT_EQ(DriverState.ExtInWidth, 370);
}

}  // namespace
}  // namespace orvcap_test
