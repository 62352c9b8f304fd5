// Capture engine control: the capture unit's acquire, start and release, the capture window and
// its register set, frame capture, engine switching and the stream commands.
#include <gtest/gtest.h>

#include <functional>

#include "state/driver_state.h"
#include "escape/registers.h"
#include "hw/capture_unit.h"
#include "hw/engine.h"
#include "hw/engine_steps.h"
#include "support/hardware_fixture.h"
#include "support/packets.h"

namespace orvcap_test {
namespace {

namespace reg = escape::decoder::reg;

using EngineTest = HardwareTest;

// A result above 0 together with a non-zero handle at output offset 20 counts as a grant; either
// one alone leaves the handle at 0. A unit already held is reported as success without any escape,
// so in the last case 0x55 stays although the driver would have granted 0x1234.
TEST_F(EngineTest, AcquireKeepsOnlyAGrantedNonZeroHandle) {
  struct Case {
    const char* name;
    DWORD held;
    INT16 result;
    DWORD granted;
    WORD expected;
    DWORD handleAfter;
    std::size_t escapes;
  };
  for (Case c : {Case{"granted", 0, 1, 0x1234, 1, 0x1234, 1}, Case{"granted, result 2", 0, 2, 7, 1, 7, 1},
                 Case{"handle 0", 0, 1, 0, 0, 0, 1}, Case{"refused", 0, 0, 0x1234, 0, 0, 1},
                 Case{"negative result", 0, -1, 0x1234, 0, 0, 1}, Case{"already held", 0x55, 1, 0x1234, 1, 0x55, 0}}) {
    SCOPED_TRACE(c.name);
    driver.ClearRecords();
    // Set for every case, because a handle left by the case before would take the already-held
    // path and send no escape.
    DriverState.CaptureUnitHandle = c.held;
    driver.AnswerUnit(kOpUnitAcquire, c.result).Output(20, c.granted);
    EXPECT_EQ(CaptureUnitAcquire(), c.expected);
    EXPECT_EQ(DriverState.CaptureUnitHandle, c.handleAfter);
    EXPECT_EQ(driver.Records().size(), c.escapes);
  }
}

TEST_F(EngineTest, AcquireAnsweredWithoutOutputIsRefused) {
  EXPECT_EQ(CaptureUnitAcquire(), 0);
  // The escape itself succeeded, so the refusal comes from the handle reading as 0.
  EXPECT_EQ(driver.Records().at(0).result, 1);
  EXPECT_EQ(DriverState.CaptureUnitHandle, 0u);
}

TEST_F(EngineTest, StartRunsCommandOneRegister176AndTheDecoderSetUp) {
  driver.AnswerUnit(kOpUnitWrite, 0);  // register and decoder write results are not looked at
  driver.AnswerDecoder(kOpDecoderWrite, -1);
  EXPECT_EQ(CaptureUnitStart(), 1);
  EXPECT_EQ(
      driver.Steps(),
      Concat({{Step::Command(1), Step::Unit(unit_reg::kControl, 3)},
              DecoderSteps({{reg::kSreset, 0x01}, {reg::kOform, 0x02}, {reg::kVtc, 0x04}, {reg::kControl, 0x20}})}));
  EXPECT_EQ(DriverState.CaptureUnitReady, 1);
  // The shadow takes its working value although the decoder writes were answered with -1.
  EXPECT_EQ(DriverState.DecoderIform, 0x18);
}

TEST_F(EngineTest, StartFailsOnlyWhenCommandOneFails) {
  for (INT16 result : {0, -1}) {
    SCOPED_TRACE(result);
    driver.ClearRecords();
    driver.AnswerCommand(1, result);
    EXPECT_EQ(CaptureUnitStart(), 0);
    // A failed command 1 ends the start at once: neither the control register nor the decoder is
    // written, so the ready flag and the decoder shadow keep their zeros.
    EXPECT_EQ(driver.Steps(), Steps{Step::Command(1)});
    EXPECT_EQ(DriverState.CaptureUnitReady, 0);
    EXPECT_EQ(DriverState.DecoderIform, 0);
  }
}

// Release works in two stages. Command 2 must succeed before the handle is given back, and the
// state is then cleared whatever the give-back returns, as the case {1, 0} shows. When command 2
// fails, no give-back is sent, and the handle and the ready flag stay as they were.
TEST_F(EngineTest, ReleaseClearsTheUnitOnlyWhenCommandTwoSucceeds) {
  constexpr DWORD kHandle = 0x00BEEF00;
  struct Case {
    INT16 stop, giveBack;
    WORD expected;
    DWORD handleAfter;
    WORD readyAfter;
    Steps steps;
  };
  for (const Case& c :
       {Case{1, 1, 1, 0, 0, {Step::Command(2), {Step::Kind::UnitRelease, kHandle, 0}}},
        Case{1, 0, 1, 0, 0, {Step::Command(2), {Step::Kind::UnitRelease, kHandle, 0}}},
        Case{0, 1, 0, kHandle, 1, {Step::Command(2)}}, Case{-1, 1, 0, kHandle, 1, {Step::Command(2)}}}) {
    SCOPED_TRACE(testing::Message() << "stop " << c.stop << " give back " << c.giveBack);
    driver.ClearRecords();
    // Both fields are filled again for each case, since a successful release zeroes them.
    DriverState.CaptureUnitHandle = kHandle;
    DriverState.CaptureUnitReady = 1;
    driver.AnswerCommand(2, c.stop);
    driver.AnswerUnit(kOpUnitRelease, c.giveBack);
    EXPECT_EQ(CaptureUnitRelease(), c.expected);
    EXPECT_EQ(driver.Steps(), c.steps);
    EXPECT_EQ(DriverState.CaptureUnitHandle, c.handleAfter);
    EXPECT_EQ(DriverState.CaptureUnitReady, c.readyAfter);
  }
}

// The size sent with command 3 depends on the standard, while the size written to the registers is
// the one the driver answers with. The line range spans the height that was sent: 301 - 26 = 275
// for PAL and 258 - 18 = 240 for NTSC.
TEST_F(EngineTest, SetWindowSendsTheStandardsWindowAndCopiesTheAnswer) {
  struct Case {
    INT16 standard;
    DWORD width, height, firstLine, endLine;
  };
  // 0 is PAL; every other value is NTSC.
  for (Case c : {Case{0, 370, 275, 26, 301}, Case{1, 320, 240, 18, 258}, Case{2, 320, 240, 18, 258},
                 Case{-1, 320, 240, 18, 258}}) {
    SCOPED_TRACE(c.standard);
    driver.ClearRecords();
    AnswerWindow(driver);
    EXPECT_EQ(EngineSetWindow(c.standard), 1);
    EXPECT_EQ(driver.Steps(), Concat({{Step::Command(3)}, WindowSteps(c.firstLine, c.endLine, false)}));
    auto command = driver.LastCommand(3);
    ASSERT_TRUE(command);
    // The requested width and height travel at input offsets 12 and 16.
    EXPECT_EQ(command->InU32(12), c.width);
    EXPECT_EQ(command->InU32(16), c.height);
  }
}

TEST_F(EngineTest, SetWindowRefusedWritesNothing) {
  for (INT16 result : {0, -1}) {
    SCOPED_TRACE(result);
    driver.ClearRecords();
    AnswerWindow(driver);
    // This answer takes the place of the successful one that AnswerWindow has just set for command
    // 3.
    driver.AnswerCommand(3, result).Output(92, kWindowWidth);  // output present, but not to be read
    EXPECT_EQ(EngineSetWindow(0), 0);
    EXPECT_EQ(driver.Steps(), Steps{Step::Command(3)});
  }
}

TEST_F(EngineTest, SetWindowAnsweredWithoutOutputCopiesZeros) {
  EXPECT_EQ(EngineSetWindow(0), 1);
  std::vector<std::pair<DWORD, DWORD>> writes = driver.UnitRegisterWrites();
  // Must stop the test when there are fewer writes, because the next check takes begin() + 4.
  ASSERT_GE(writes.size(), 4u);
  // The registers in the order they are written: width, height, pitch and base, each given the 0
  // found in the untouched output.
  EXPECT_EQ(std::vector(writes.begin(), writes.begin() + 4),
            (std::vector<std::pair<DWORD, DWORD>>{{149, 0}, {150, 0}, {151, 0}, {152, 0}}));
}

// Any non-zero BobVideo, -1 and 2 included, selects mode 9, and 0 selects 0x209. FilterVideo is
// varied beside it to show that it changes none of the sixteen writes.
TEST_F(EngineTest, FilterSetDependsOnBobVideoAlone) {
  struct Case {
    INT16 bob, filter;
    bool bobExpected;
  };
  for (Case c : {Case{0, 0, false}, Case{0, 1, false}, Case{1, 0, true}, Case{1, 1, true}, Case{-1, 0, true},
                 Case{2, 1, true}}) {
    SCOPED_TRACE(testing::Message() << "bob " << c.bob << " filter " << c.filter);
    driver.ClearRecords();
    DriverState.Format.BobVideo = c.bob;
    DriverState.Format.FilterVideo = c.filter;
    EXPECT_EQ(EngineSetFilters(), 1);
    EXPECT_EQ(driver.Steps(), FilterSteps(c.bobExpected));
  }
}

TEST_F(EngineTest, OperationsThatCannotFail) {
  driver.FailAlways(-1);
  EXPECT_EQ(EngineSetFilters(), 1);
  EXPECT_EQ(EngineSetCaptureSize(640, 480), 1);
  // Sixteen filter writes and one escape for the capture size, so a failure neither stops the run
  // nor causes a retry.
  EXPECT_EQ(driver.Records().size(), 17u);
}

TEST_F(EngineTest, CaptureFrameStoresTheTimeOnlyAfterSuccess) {
  // A value none of the answers holds, which tells a time left alone from a stored 0: success
  // without output stores 0, while a failure leaves 0xDEAD.
  constexpr DWORD kCallerTime = 0xDEAD;
  struct Case {
    const char* name;
    INT16 result;
    bool writesTime;
    DWORD answeredTime;
    WORD expected;
    DWORD timeAfter;
  };
  for (Case c : {Case{"captured", 1, true, 123456, 1, 123456}, Case{"captured, result 9", 9, true, 7, 1, 7},
                 Case{"no time written", 1, false, 0, 1, 0}, Case{"refused", 0, true, 123456, 0, kCallerTime},
                 Case{"negative result", -1, true, 123456, 0, kCallerTime}}) {
    SCOPED_TRACE(c.name);
    auto& answer = driver.AnswerCommand(4, c.result);
    // The time is read from output offset 104, which stays unwritten in the case without a time.
    if (c.writesTime) answer.Output(104, c.answeredTime);
    DWORD time = kCallerTime;
    EXPECT_EQ(EngineCaptureFrame(0x00470000, &time), c.expected);
    EXPECT_EQ(time, c.timeAfter);
  }
}

// A null time pointer is allowed: command 4 is still sent and its result reported, and the
// answered time is dropped.
TEST_F(EngineTest, CaptureFrameWithoutATimeToStoreStillCaptures) {
  driver.AnswerCommand(4, 1).Output(104, 5);
  EXPECT_EQ(EngineCaptureFrame(0x00470000, nullptr), 1);
  EXPECT_EQ(driver.EngineCommands(), std::vector<DWORD>{4});
}

TEST_F(EngineTest, EnableSendsTwelveForAnyNonZeroArgument) {
  struct Case {
    WORD on;
    DWORD command;
  };
  for (Case c : {Case{0, 13}, Case{1, 12}, Case{5, 12}, Case{0xFFFF, 12}}) {
    SCOPED_TRACE(c.on);
    driver.ClearRecords();
    EXPECT_EQ(EngineEnable(c.on), 1);
    EXPECT_EQ(driver.EngineCommands(), std::vector<DWORD>{c.command});
  }
}

TEST_F(EngineTest, SingleCommandOperationsReportTheEscapeResult) {
  struct Operation {
    const char* name;
    // The lambdas give every operation the same signature, so that EngineEnable, which takes an
    // argument, can share the table with the stream calls.
    std::function<WORD()> run;
    DWORD command;
  };
  const Operation operations[] = {
      {"EngineEnable(1)", [] { return EngineEnable(1); }, 12},
      {"EngineEnable(0)", [] { return EngineEnable(0); }, 13},
      {"EngineStreamInit", [] { return EngineStreamInit(); }, 7},
      {"EngineStreamStart", [] { return EngineStreamStart(); }, 9},
      {"EngineStreamStop", [] { return EngineStreamStop(); }, 8},
  };
  struct Answer {
    INT16 result;
    WORD expected;
  };
  for (const Operation& op : operations) {
    // Any positive result becomes 1, so 3 is not passed through, and 0 and negative results become
    // 0.
    for (Answer a : {Answer{1, 1}, Answer{3, 1}, Answer{0, 0}, Answer{-1, 0}}) {
      SCOPED_TRACE(testing::Message() << op.name << " answered " << a.result);
      driver.ClearRecords();
      driver.AnswerCommand(op.command, a.result);
      EXPECT_EQ(op.run(), a.expected);
      EXPECT_EQ(driver.EngineCommands(), std::vector<DWORD>{op.command});
    }
  }
}

// Failure needs a value of its own because 0 is a valid time: a success without output returns 0,
// and 0xFFFFFFFE, one below all ones, still comes back as a time.
TEST_F(EngineTest, StreamTimeIsAllOnesOnFailure) {
  struct Case {
    const char* name;
    INT16 result;
    bool writesTime;
    DWORD answeredTime;
    DWORD expected;
  };
  for (Case c : {Case{"time", 1, true, 40, 40}, Case{"no time written", 1, false, 0, 0},
                 Case{"large time", 2, true, 0xFFFFFFFE, 0xFFFFFFFE}, Case{"refused", 0, true, 40, kNoStreamTime},
                 Case{"negative result", -1, true, 40, kNoStreamTime}}) {
    SCOPED_TRACE(c.name);
    auto& answer = driver.AnswerCommand(10, c.result);
    if (c.writesTime) answer.Output(104, c.answeredTime);
    EXPECT_EQ(EngineStreamTime(), c.expected);
  }
}

}  // namespace
}  // namespace orvcap_test
