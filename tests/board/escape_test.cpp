// The four escapes as packets: the decoder on the I2C bus, the display information block, the
// capture unit's grant and registers, and the engine commands; what each answers and writes.
#include <algorithm>

#include "board/display_info.h"
#include "board_fixture.h"
#include "escape/packets.h"

namespace orvcap_test {
namespace {

using namespace escape::engine;

// Reads the power-on values, spoils them, and resets the chip by a write to register 0x1F. The
// same table serves both comparisons.
TEST_F(BoardTest, TheDecoderComesUpWithItsPowerOnValuesAndSresetRestoresThem) {
  struct Reg {
    std::uint8_t reg, value;
  };
  const Reg powerOn[] = {{0x01, 0x58}, {0x03, 0x12}, {0x04, 0x16}, {0x05, 0xE0}, {0x06, 0x78}, {0x07, 0x80},
                         {0x08, 0x02}, {0x09, 0xAC}, {0x0A, 0x00}, {0x0B, 0x20}, {0x0C, 0xD8}, {0x0D, 0xFE},
                         {0x0E, 0xB4}, {0x11, 0xCF}, {0x12, 0x00}, {0x13, 0x60}, {0x18, 0x68}, {0x19, 0x5D},
                         {0x1A, 0x82}, {0x1B, 0x00}, {0x1E, 0x7F}};
  for (const Reg& r : powerOn) {
    auto a = client_.DecoderRead(r.reg);
    ASSERT_TRUE(a.ok()) << int(r.reg);
    // The answer to a decoder read is in byte 15 of the packet.
    EXPECT_EQ(a.out[15], r.value) << "register " << int(r.reg);
  }
  // The complement differs from the original in each bit, so no register can pass the later check
  // without being restored. The cast is needed because ~ works on int: 0xD8 becomes 0x27 only
  // after cutting back to a byte.
  for (const Reg& r : powerOn) ASSERT_TRUE(client_.DecoderWrite(r.reg, static_cast<std::uint8_t>(~r.value)).ok());
  EXPECT_EQ(client_.DecoderRead(0x0C).out[15], static_cast<std::uint8_t>(~0xD8));
  ASSERT_TRUE(client_.DecoderWrite(0x1F, 0x01).ok());
  for (const Reg& r : powerOn) EXPECT_EQ(client_.DecoderRead(r.reg).out[15], r.value) << int(r.reg);
}

TEST_F(BoardTest, DecoderTransfersNeedTheAddressTheLengthAndARegisterOfTheChip) {
  EXPECT_EQ(client_.DecoderWrite(0x0A, 0x33, 0x8A).result, 0);  // nobody at that address
  EXPECT_EQ(client_.DecoderRead(0x0A, 0x8A).result, 0);
  EXPECT_EQ(client_.DecoderRead(0x20).result, 0);  // the chip has 32 registers
  EXPECT_EQ(client_.DecoderWrite(0x20, 1).result, 0);
  EXPECT_EQ(client_.DecoderRead(0x0A).out[15], 0x00);  // nothing was written
  // This packet is built by hand because the length byte has to be wrong; client_.DecoderWrite
  // offers no argument for it.
  std::array<std::uint8_t, 288> p{};
  escape::Put(p, escape::decoder::kOperation, escape::decoder::kWrite);
  p[12] = 0x88;
  p[14] = 1;  // a write with the length of a read
  p[15] = 0x0A;
  p[16] = 0x44;
  EXPECT_EQ(client_.Raw(escape::decoder::kCode, p.data(), p.size()).result, 0);
  EXPECT_EQ(client_.Raw(escape::decoder::kCode, p.data(), 100).result, 0);  // a short packet
  escape::Put(p, escape::decoder::kOperation, 7);                           // no such operation
  EXPECT_EQ(client_.Raw(escape::decoder::kCode, p.data(), p.size()).result, 0);
  // The probe follows the refused packets, to show that the decoder still answers after them.
  auto probe = client_.DecoderProbe();
  EXPECT_EQ(probe.result, 1);
  EXPECT_EQ(probe.out[15], 1);
  // STATUS is the chip's own: a write does not change it.
  ASSERT_TRUE(client_.DecoderWrite(0x00, 0x00).ok());
  // Writing zero would have cleared the signal-present bit 0x80 if the register could be written.
  EXPECT_EQ(client_.DecoderRead(0x00).out[15] & 0x80, 0x80);
}

TEST_F(BoardTest, StatusFollowsTheSignalOnTheInputTheMultiplexerSelects) {
  // Composite: NTSC bars; S-Video: the PAL pattern (the default board).
  struct Case {
    // Bits 0x60 choose the input: 0x58 gives 2 (composite), 0x78 gives 3 (S-Video), 0x18 gives 0
    // and 0x38 gives 1.
    std::uint8_t iform;
    bool palTable;
    std::uint8_t status;  // PRES, HLOC, NUML (FIELD masked)
  };
  // Lock (0x40) needs the table to match the signal, while the 625-line bit (0x10) follows the
  // signal alone. PAL on S-Video therefore reads 0xD0 with its own table and 0x90 with the NTSC
  // one.
  const Case cases[] = {
      {0x58, false, 0xC0}, {0x58, true, 0x80},  {0x78, true, 0xD0},
      {0x78, false, 0x90}, {0x18, false, 0x00}, {0x38, true, 0x00},  // MUX 0 and 1: nothing connected
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(client_.DecoderWrite(0x01, c.iform).ok());
    board::LoadStandardTable(client_, c.palTable);
    EXPECT_EQ(client_.DecoderRead(0x00).out[15] & ~0x20, c.status)
        << "IFORM " << int(c.iform) << (c.palTable ? " PAL table" : " NTSC table");
  }
  // FIELD: odd in the second half of a frame.
  ASSERT_TRUE(client_.DecoderWrite(0x01, 0x58).ok());
  GoToFrame(board::Standard::Ntsc, 1);
  EXPECT_EQ(client_.DecoderRead(0x00).out[15] & 0x20, 0);
  // An NTSC frame lasts about 33.4 ms, so 20 ms after its start is past the middle at 16.7 ms and
  // still in the same frame.
  win16::AdvanceClock(20'000);
  EXPECT_EQ(client_.DecoderRead(0x00).out[15] & 0x20, 0x20);
}

TEST_F(BoardTest, TheDisplayInformationNamesTheBoardAndItsVendorKey) {
  auto a = client_.DisplayInfo();
  ASSERT_EQ(a.result, 1);
  EXPECT_EQ(a.U32(0), 100u);
  EXPECT_STREQ(reinterpret_cast<const char*>(a.out.data() + 4), board::kBoardName);
  EXPECT_STREQ(reinterpret_cast<const char*>(a.out.data() + 64), "Orvanel");
  EXPECT_EQ(a.U32(36), board::kChipRevision);
  // The block is long enough, but the size in its first field is zero, and that alone makes the
  // escape fail.
  std::array<std::uint8_t, 100> p{};  // block size field not 100
  EXPECT_EQ(client_.Raw(escape::display_info::kCode, p.data(), p.size()).result, 0);
}

TEST_F(BoardTest, TheCaptureUnitIsGrantedToOneHolderAtATime) {
  auto first = client_.UnitAcquire();
  ASSERT_EQ(first.result, 1);
  // The granted handle is returned at offset 20 of the answer.
  std::uint32_t handle = first.U32(20);
  ASSERT_NE(handle, 0u);
  auto second = client_.UnitAcquire();
  EXPECT_EQ(second.result, 1);
  // A result of 1 does not mean the unit was granted; a caller must also check that the handle is
  // not zero.
  EXPECT_EQ(second.U32(20), 0u);  // answered, not granted
  // Neither a wrong handle nor zero may take the unit from its holder.
  EXPECT_EQ(client_.UnitRelease(handle + 1).result, 0);
  EXPECT_EQ(client_.UnitRelease(0).result, 0);
  EXPECT_EQ(board_.GrantedHandle(), handle);
  EXPECT_EQ(client_.UnitRelease(handle).result, 1);
  EXPECT_EQ(board_.GrantedHandle(), 0u);
  EXPECT_EQ(client_.UnitRelease(handle).result, 0);
  auto again = client_.UnitAcquire();
  EXPECT_NE(again.U32(20), 0u);
  EXPECT_NE(again.U32(20), handle);  // a new grant, a new handle
}

TEST_F(BoardTest, CaptureUnitRegistersHoldWhatIsWrittenAndTheSizeFieldIsChecked) {
  for (std::uint32_t reg : {0u, 144u, 157u, 221u, 255u}) {
    // The register number is part of the value, so a write that lands in the wrong register shows:
    // 144 gets 0xA5000090.
    ASSERT_EQ(client_.UnitWrite(reg, 0xA5000000u | reg).result, 1);
    EXPECT_EQ(board_.UnitRegister(reg), 0xA5000000u | reg);
  }
  // Registers end at 255, the last one tried in the loop.
  EXPECT_EQ(client_.UnitWrite(256, 1).result, 0);
  std::array<std::uint8_t, 36> p{};
  escape::Put(p, escape::capture_unit::kOperation, escape::capture_unit::kWriteRegister);
  escape::Put(p, escape::capture_unit::kRegister, 144);
  escape::Put(p, escape::capture_unit::kValue, 77);
  EXPECT_EQ(client_.Raw(escape::capture_unit::kCode, p.data(), p.size()).result, 0);  // size field 0
  // The refused packet carried 77, so the old value proves it was not carried out.
  EXPECT_EQ(board_.UnitRegister(144), 0xA5000000u | 144);
  // With the size now correct, the unknown operation is the only reason left for a refusal.
  escape::Put(p, escape::capture_unit::kSize, escape::capture_unit::kPacketSize);
  escape::Put(p, escape::capture_unit::kOperation, 4);  // no such operation
  EXPECT_EQ(client_.Raw(escape::capture_unit::kCode, p.data(), p.size()).result, 0);
}

TEST_F(BoardTest, EngineCommandsStartTheUnitPlaceTheWindowAndSwitchTheEngine) {
  // The unit must be acquired before it can be started.
  EXPECT_EQ(client_.Command(kStartUnit).result, 0);  // not granted
  EXPECT_FALSE(board_.UnitRunning());
  std::uint32_t handle = client_.UnitAcquire().U32(20);
  EXPECT_EQ(client_.Command(kStartUnit).result, 1);
  EXPECT_TRUE(board_.UnitRunning());
  EXPECT_EQ(client_.Command(kStopUnit).result, 1);
  EXPECT_FALSE(board_.UnitRunning());

  // Pixels take two bytes, so a window 370 wide has a pitch of 740.
  for (auto [w, h] : {std::pair{370u, 275u}, std::pair{320u, 240u}}) {
    auto a = client_.Command(kSetWindow, {{kWidth, w}, {kHeight, h}});
    ASSERT_EQ(a.result, 1);
    EXPECT_EQ(a.U32(kOutBase), board::CaptureUnit::kWindowBase);
    EXPECT_EQ(a.U32(kOutWidth), w);
    EXPECT_EQ(a.U32(kOutHeight), h);
    EXPECT_EQ(a.U32(kOutPitch), 2 * w);
  }
  // Each pair breaks one dimension, by zero or by excess, while the other stays valid.
  for (auto [w, h] : {std::pair{0u, 240u}, std::pair{320u, 0u}, std::pair{1025u, 240u}, std::pair{320u, 577u}}) {
    auto a = client_.Command(kSetWindow, {{kWidth, w}, {kHeight, h}});
    EXPECT_EQ(a.result, 0) << w << " x " << h;
    EXPECT_EQ(a.U32(kOutBase), 0u);  // nothing written
  }
  // Refused sizes leave the window as the last accepted command set it.
  EXPECT_EQ(board_.CaptureWindow().width, 320u);

  EXPECT_EQ(client_.Command(kSetCaptureSize, {{kWidth, 176}, {kHeight, 144}}).result, 1);
  EXPECT_EQ(board_.CaptureWidth(), 176u);
  EXPECT_EQ(board_.CaptureHeight(), 144u);
  EXPECT_EQ(client_.Command(kDisable).result, 1);
  EXPECT_FALSE(board_.EngineEnabled());
  EXPECT_EQ(client_.Command(kEnable).result, 1);
  EXPECT_TRUE(board_.EngineEnabled());
  // An unknown command leaves its output all zero, so a caller finds no half-filled answer.
  for (std::uint32_t unknown : {0u, 5u, 6u, 14u, 0xFFFFFFFFu}) {
    auto a = client_.Command(unknown);
    EXPECT_EQ(a.result, 0) << unknown;
    EXPECT_TRUE(std::all_of(a.out.begin(), a.out.end(), [](std::uint8_t b) { return b == 0; }));
  }
  client_.UnitRelease(handle);
  EXPECT_EQ(board_.GrantedHandle(), 0u);
}

TEST_F(BoardTest, UnknownEscapeCodesAnswerZero) {
  std::array<std::uint8_t, 108> p{};
  // 10005 and 10041 sit right beside the used codes 10004 and 10040. The INT16 braces give the
  // list a single element type, which its deduction requires.
  for (INT16 code : {INT16{0}, INT16{10005}, INT16{10041}, INT16{-1}}) {
    EXPECT_EQ(client_.Raw(code, p.data(), p.size()).result, 0) << code;
  }
}

}  // namespace
}  // namespace orvcap_test
