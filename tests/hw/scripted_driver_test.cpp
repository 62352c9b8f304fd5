// The scripted display driver's own rules, which every hardware test leans on.
#include <gtest/gtest.h>

#include <vector>

#include "support/packets.h"
#include "support/scripted_display_driver.h"

namespace orvcap_test {
namespace {

// Exercises the scripted driver directly with hand-built packets, without the hardware operations
// in between. Rules chosen by code or by selector decide the answer, scripted failures replace its
// result, and the records kept of each call feed the lists of writes, commands and steps. Send
// gives the driver a zeroed output buffer as long as the packet and leaves it with the caller, so
// a test can see exactly which bytes a rule wrote.
INT16 Send(ScriptedDisplayDriver& driver, INT16 code, std::vector<std::uint8_t> in, std::vector<std::uint8_t>& out) {
  out.assign(in.size(), 0);
  return driver.Escape(code, in, out);
}

TEST(ScriptedDisplayDriver, TheMostSpecificRuleAnswers) {
  ScriptedDisplayDriver driver;
  std::vector<std::uint8_t> out;
  EXPECT_EQ(Send(driver, 10040, Packet(108, {{8, 4, 3}}), out), 1);
  EXPECT_EQ(out, Zeros(108)) << "the default answer writes nothing";

  driver.AnswerCode(10040, 5).Output(104, 1);
  // The last field would need bytes 106 to 109 of a 108-byte buffer, so it is dropped whole and
  // the single byte 0xEE at 106 survives.
  driver.AnswerCommand(3, -2).Output(88, 0x01020304).OutputByte(106, 0xEE).Output(106, 0xFFFFFFFF);
  EXPECT_EQ(Send(driver, 10040, Packet(108, {{8, 4, 3}}), out), -2);
  EXPECT_EQ(out, Packet(108, {{88, 4, 0x01020304}, {106, 1, 0xEE}})) << "a field past the buffer is not written";
  // Selector 10 has no rule of its own, so the rule for the whole code answers with 5.
  EXPECT_EQ(Send(driver, 10040, Packet(108, {{8, 4, 10}}), out), 5);
  EXPECT_EQ(out, Packet(108, {{104, 4, 1}}));
  EXPECT_EQ(Send(driver, 10010, Packet(36, {{8, 4, 3}}), out), 1) << "rules of one code leave the others alone";
}

TEST(ScriptedDisplayDriver, FailuresCountFromNowAndKeepTheRulesOutput) {
  ScriptedDisplayDriver driver;
  std::vector<std::uint8_t> out;
  driver.AnswerUnit(2, 1).Output(20, 9);
  Send(driver, 10010, Packet(36, {{8, 4, 2}}), out);
  // The count starts here, not at the first call of the test: the next call succeeds and the one
  // after it fails, which makes it the third record, index 2.
  driver.FailCall(2);
  EXPECT_EQ(Send(driver, 10010, Packet(36, {{8, 4, 2}}), out), 1);
  EXPECT_EQ(Send(driver, 10010, Packet(36, {{8, 4, 2}}), out), 0);
  EXPECT_EQ(out[20], 9);
  EXPECT_EQ(Send(driver, 10010, Packet(36, {{8, 4, 2}}), out), 1);
  driver.FailAlways(-3);
  EXPECT_EQ(Send(driver, 10004, Packet(288, {}), out), -3);
  // Lifts the standing failure as well as the answers, but keeps the records: all six calls are
  // still listed below.
  driver.ClearRules();
  EXPECT_EQ(Send(driver, 10004, Packet(288, {}), out), 1);

  std::vector<EscapeRecord> records = driver.Records();
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[2].result, 0);
  EXPECT_EQ(records[2].outGiven, Zeros(36));
  EXPECT_EQ(records[2].out, Packet(36, {{20, 4, 9}}));
}

TEST(ScriptedDisplayDriver, ListsWritesAndCommands) {
  ScriptedDisplayDriver driver;
  std::vector<std::uint8_t> out;
  Send(driver, 10004, DecoderWritePacket(0x0B, 0x20), out);
  Send(driver, 10004, Packet(288, {{8, 4, 0}, {15, 1, 0x00}}), out);  // a read is not a write
  Send(driver, 10010, UnitWritePacket(176, 3), out);
  Send(driver, 10010, Packet(36, {{8, 4, 3}, {20, 4, 7}}), out);
  Send(driver, 10040, Packet(108, {{8, 4, 13}}), out);
  EXPECT_EQ(driver.DecoderWrites(), (std::vector<std::pair<DWORD, DWORD>>{{0x0B, 0x20}}));
  EXPECT_EQ(driver.UnitRegisterWrites(), (std::vector<std::pair<DWORD, DWORD>>{{176, 3}}));
  EXPECT_EQ(driver.EngineCommands(), std::vector<DWORD>{13});
  // Steps merges the three codes in sending order and, unlike the write lists, also shows the
  // decoder read and the unit release, the latter with the handle 7 from offset 20.
  EXPECT_EQ(driver.Steps(), (Steps{Step::Decoder(0x0B, 0x20),
                                   {Step::Kind::DecoderRead, 0, 0},
                                   Step::Unit(176, 3),
                                   {Step::Kind::UnitRelease, 7, 0},
                                   Step::Command(13)}));
}

}  // namespace
}  // namespace orvcap_test
