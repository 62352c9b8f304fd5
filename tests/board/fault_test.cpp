// Every fault the board can be given, and how the escapes show it.
#include "board_fixture.h"

namespace orvcap_test {
namespace {

using namespace escape::engine;
using board::Input;

// Sets one missing part at a time and shows that absence looks different from escape to escape:
// some fail, and the probe succeeds with a zero answer.
TEST_F(BoardTest, MissingPartsAnswerAsAbsentHardwareDoes) {
  board::FaultConfig f;
  f.noDecoder = true;
  board_.SetFaults(f);
  auto probe = client_.DecoderProbe();
  EXPECT_EQ(probe.result, 1);
  // The probe escape itself works; byte 15 says that no decoder was found. Reads and writes fail
  // outright.
  EXPECT_EQ(probe.out[15], 0);
  EXPECT_EQ(client_.DecoderRead(0x00).result, 0);
  EXPECT_EQ(client_.DecoderWrite(0x0A, 1).result, 0);

  // Starting again from an empty configuration brings the decoder back, as the probe below
  // confirms.
  f = {};
  f.noDisplayInfo = true;
  board_.SetFaults(f);
  EXPECT_EQ(client_.DecoderProbe().out[15], 1);
  auto info = client_.DisplayInfo();
  EXPECT_EQ(info.result, 0);
  // Byte 64 begins the vendor key name; zero there shows that the block was not filled in.
  EXPECT_EQ(info.out[64], 0);

  f = {};
  f.unitRefused = true;
  board_.SetFaults(f);
  auto acquire = client_.UnitAcquire();
  EXPECT_EQ(acquire.result, 0);
  EXPECT_EQ(acquire.U32(20), 0u);
  // Clearing the faults is enough for the unit to be granted; the refusal left nothing to undo.
  board_.SetFaults({});
  EXPECT_NE(client_.UnitAcquire().U32(20), 0u);
}

TEST_F(BoardTest, EscapeFaultsFailTheirEscapesOnceNTimesOrAlwaysAndCountThem) {
  struct Case {
    const char* word;
    std::vector<int> results;  // of consecutive stream-time reads (command 10)
  };
  // A failure count is used up only by escapes that match the word. With after=2 and fail=once,
  // two calls pass, the third gets the chosen answer -1 and the fourth passes again.
  const Case cases[] = {
      {"escape=10040:cmd=10:fail=once", {0, 1, 1, 1}},
      {"escape=10040:cmd=10:fail=3", {0, 0, 0, 1}},
      {"escape=10040:cmd=10:fail=always", {0, 0, 0, 0}},
      {"escape=10040:fail=2", {0, 0, 1, 1}},
      {"escape=10040:cmd=10:after=2:fail=once:answer=-1", {1, 1, -1, 1}},
      {"escape=10040:cmd=4", {1, 1, 1, 1}},  // another command
      {"escape=10004", {1, 1, 1, 1}},        // another escape
  };
  for (const Case& c : cases) {
    // A new configuration for each row keeps the earlier fault words from adding up.
    board::BoardConfig config;
    host::Status applied = board::ApplyBoardWord("fault", c.word, config);
    ASSERT_TRUE(applied) << applied.error().Message();
    board_.SetFaults(config.faults);
    std::vector<int> results;
    // Sends as many commands as the row has expected results, so the whole sequence is compared at
    // once.
    for (std::size_t i = 0; i < c.results.size(); ++i) results.push_back(client_.Command(kStreamTime).result);
    EXPECT_EQ(results, c.results) << c.word;
  }
  board::BoardConfig config;
  ASSERT_TRUE(board::ApplyBoardWord("fault", "escape=10004:op=1:fail=2", config));
  board_.SetFaults(config.faults);
  EXPECT_EQ(client_.DecoderRead(0x0A).result, 1);  // reads pass
  EXPECT_EQ(client_.DecoderWrite(0x0A, 0x11).result, 0);
  EXPECT_EQ(client_.DecoderWrite(0x0A, 0x22).result, 0);
  EXPECT_EQ(client_.DecoderRead(0x0A).out[15], 0x00);  // a failed write is not carried out
  EXPECT_EQ(client_.DecoderWrite(0x0A, 0x33).result, 1);
  EXPECT_EQ(client_.DecoderRead(0x0A).out[15], 0x33);
  // The two refused writes are counted; the reads and the third write, which got through, are not.
  EXPECT_EQ(board_.FaultsInjected(0), 2u);
}

TEST_F(BoardTest, AnInputWithoutASignalOrWithTheOtherStandardShowsInTheStatus) {
  ASSERT_TRUE(client_.DecoderWrite(0x01, 0x58).ok());  // composite, NTSC bars; NTSC table at power-on
  EXPECT_EQ(client_.DecoderRead(0x00).out[15] & 0xD0, 0xC0);
  board::FaultConfig f;
  f.noSignal[static_cast<int>(Input::Composite)] = true;
  board_.SetFaults(f);
  // Compared without a mask, since without a signal the field bit is zero as well.
  EXPECT_EQ(client_.DecoderRead(0x00).out[15], 0);
  f = {};
  f.wrongStandard[static_cast<int>(Input::Composite)] = true;
  board_.SetFaults(f);
  EXPECT_EQ(client_.DecoderRead(0x00).out[15] & 0xD0, 0x90);  // 625 lines now, and no lock
  // Loading the matching table brings the lock back; the signal itself has not changed.
  board::LoadStandardTable(client_, true);
  EXPECT_EQ(client_.DecoderRead(0x00).out[15] & 0xD0, 0xD0);
  ASSERT_TRUE(client_.DecoderWrite(0x01, 0x78).ok());  // S-Video is untouched: PAL pattern
  EXPECT_EQ(client_.DecoderRead(0x00).out[15] & 0xD0, 0xD0);
  // f still holds the composite fault, so from here both inputs carry the other standard.
  f.wrongStandard[static_cast<int>(Input::SVideo)] = true;
  board_.SetFaults(f);
  // S-Video now carries NTSC while the PAL table is loaded, so only signal present (0x80) remains:
  // no lock and no 625-line bit.
  EXPECT_EQ(client_.DecoderRead(0x00).out[15] & 0xD0, 0x80);
}

}  // namespace
}  // namespace orvcap_test
