// The exact bytes of every kind of packet the hardware operations send, and the zero-filled output
// buffer each one is handed with.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "state/driver_state.h"
#include "hw/capture_unit.h"
#include "hw/decoder.h"
#include "hw/engine.h"
#include "hw/escape.h"
#include "support/hardware_fixture.h"
#include "support/packets.h"

namespace orvcap_test {
namespace {

// One row of the table: `send` runs a hardware operation, and the escape it sends at position
// `index` must carry `code` and exactly the bytes `in`. Since `send` runs inside the test body, a
// row can set up DriverState itself before it calls the operation.
struct PacketCase {
  std::string name;
  std::function<void()> send;
  std::size_t index;  // which of the escapes sent is checked
  INT16 code;
  std::vector<std::uint8_t> in;
  // Found by gtest through the argument's type, so a failure names the row instead of dumping the
  // object's bytes.
  friend void PrintTo(const PacketCase& c, std::ostream* os) { *os << c.name; }
};

class PacketBytes : public HardwareTest, public ::testing::WithParamInterface<PacketCase> {};

TEST_P(PacketBytes, EveryByteAsLaidOut) {
  const PacketCase& c = GetParam();
  // A display driver that scribbles over every output buffer it gets: no later packet of the same
  // operation may be handed these bytes again.
  for (INT16 code : {kCodeDecoder, kCodeUnit, kCodeEngine}) {
    // 36 bytes is the length of the unit packets, the shortest of the three kinds (the engine's
    // have 108, the decoder's 288). The last write is at offset 32, so the scribbling stays inside
    // every buffer.
    auto& answer = driver.AnswerCode(code, 1);
    for (unsigned offset = 0; offset + 4 <= 36; offset += 4) answer.Output(offset, 0xA5A5A5A5);
  }
  // Offset 20 is the field in which the release packet carries the unit's handle, so the acquire
  // answers there with a value that differs from the scribble.
  driver.AnswerUnit(kOpUnitAcquire, 1).Output(20, 0x77);
  c.send();
  std::vector<EscapeRecord> records = driver.Records();
  // Fatal on purpose: the next lines index the records, which would be out of range if the
  // operation sent too few escapes.
  ASSERT_GT(records.size(), c.index);
  EXPECT_EQ(records[c.index].code, c.code);
  EXPECT_EQ(records[c.index].in, c.in);
  // Every escape of the operation is checked, not just the one at `index`. A buffer used twice
  // would show 0xA5 bytes from the second escape on, and the size compared shows that the output
  // buffer is as long as the input.
  for (const EscapeRecord& r : records) {
    EXPECT_EQ(r.outGiven, Zeros(r.in.size())) << "escape " << r.code << " got a used output buffer";
  }
}

// Each field of a packet is given as offset, width in bytes and value; bytes that no field covers
// are expected to be zero. The index counts from 0, so 14 means the fifteenth escape of the
// operation.
std::vector<PacketCase> PacketCases() {
  return {
      {"DecoderWrite", [] { DecoderWrite(0x0C, 0xD8); }, 0, 10004, DecoderWritePacket(0x0C, 0xD8)},
      {"DecoderProbe", [] { DecoderProbe(); }, 0, 10004, Packet(288, {{8, 4, 4}})},
      {"DecoderDetectStandard", [] { DecoderDetectStandard(); }, 0, 10004,
       Packet(288, {{8, 4, 0}, {12, 2, 0x88}, {14, 1, 1}, {15, 1, 0x00}})},
      {"LaterDecoderWriteOfATable", [] { DecoderSetStandard(kStandardPal); }, 14, 10004,
       DecoderWritePacket(0x1E, 0x7F)},
      {"EngineWriteRegister", [] { EngineWriteRegister(0x12345678, 0x9ABCDEF0); }, 0, 10010,
       UnitWritePacket(0x12345678, 0x9ABCDEF0)},
      {"LaterRegisterWriteOfASet", [] { EngineSetFilters(); }, 15, 10010, UnitWritePacket(221, 0xFFFF)},
      {"CaptureUnitAcquire", [] { CaptureUnitAcquire(); }, 0, 10010, Packet(36, {{0, 4, 36}, {8, 4, 2}})},
      {"CaptureUnitRelease",
       [] {
         // The release sends engine command 2 first, as the StopUnit row checks, so the packet
         // with the handle is the one at index 1.
         DriverState.CaptureUnitHandle = 0xC0FFEE01;
         CaptureUnitRelease();
       },
       1, 10010, Packet(36, {{0, 4, 36}, {8, 4, 3}, {20, 4, 0xC0FFEE01}})},
      {"StartUnit", [] { CaptureUnitStart(); }, 0, 10040, Packet(108, {{8, 4, 1}})},
      {"StopUnit", [] { CaptureUnitRelease(); }, 0, 10040, Packet(108, {{8, 4, 2}})},
      {"SetWindowPal", [] { EngineSetWindow(0); }, 0, 10040, Packet(108, {{8, 4, 3}, {12, 4, 370}, {16, 4, 275}})},
      {"SetWindowNtsc", [] { EngineSetWindow(1); }, 0, 10040, Packet(108, {{8, 4, 3}, {12, 4, 320}, {16, 4, 240}})},
      {"StreamInit", [] { EngineStreamInit(); }, 0, 10040, Packet(108, {{8, 4, 7}})},
      {"StreamStop", [] { EngineStreamStop(); }, 0, 10040, Packet(108, {{8, 4, 8}})},
      {"StreamStartPal",
       [] {
         // PAL is the one standard that puts a 1 at offset 72; the two rows after this one expect
         // that field to stay zero.
         DriverState.Source.InputStandard = kStandardPal;
         EngineStreamStart();
       },
       0, 10040, Packet(108, {{8, 4, 9}, {72, 4, 1}})},
      {"StreamStartNtsc",
       [] {
         DriverState.Source.InputStandard = kStandardNtsc;
         EngineStreamStart();
       },
       0, 10040, Packet(108, {{8, 4, 9}})},
      {"StreamStartOtherStandard",
       [] {
         DriverState.Source.InputStandard = 2;  // only PAL carries the flag
         EngineStreamStart();
       },
       0, 10040, Packet(108, {{8, 4, 9}})},
      {"StreamTime", [] { EngineStreamTime(); }, 0, 10040, Packet(108, {{8, 4, 10}})},
      {"SetCaptureSize", [] { EngineSetCaptureSize(640, 480); }, 0, 10040,
       Packet(108, {{8, 4, 11}, {12, 4, 640}, {16, 4, 480}})},
      {"EnableOn", [] { EngineEnable(1); }, 0, 10040, Packet(108, {{8, 4, 12}})},
      {"EnableOff", [] { EngineEnable(0); }, 0, 10040, Packet(108, {{8, 4, 13}})},
      {"CaptureFrame",
       [] {
         DriverState.CaptureFormat.biWidth = 640;
         // The packet does not keep the order of a RECT (left, top, right, bottom): it carries
         // left, right, top, bottom. The second rectangle {10, 20, 330, 260} therefore arrives as
         // 10, 330, 20, 260 at offsets 44 to 56.
         DriverState.ExtInDestRect = {0, 0, 320, 240};
         DriverState.CaptureDestRect = {10, 20, 330, 260};
         // FilterVideo lands at offset 76 and BobVideo at 80, so a BobVideo of 0 needs no field in
         // the expected packet. The 1 at offset 68 depends on neither, as the next row shows.
         DriverState.Format.FilterVideo = 1;
         DriverState.Format.BobVideo = 0;
         DriverState.Source.InputStandard = kStandardPal;  // the PAL flag stays 0 in command 4
         DWORD time = 0;
         EngineCaptureFrame(0x1234ABCD, &time);
       },
       0, 10040,
       Packet(108, {{8, 4, 4},
                    {20, 4, 640},
                    {24, 4, 0x1234ABCD},
                    {28, 4, 0},
                    {32, 4, 320},
                    {36, 4, 0},
                    {40, 4, 240},
                    {44, 4, 10},
                    {48, 4, 330},
                    {52, 4, 20},
                    {56, 4, 260},
                    {60, 4, 16},
                    {64, 4, 16},
                    {68, 4, 1},
                    {76, 4, 1}})},
      {"CaptureFrameSignExtends",
       [] {
         DriverState.CaptureFormat.biWidth = -4;
         // Negative coordinates must keep their sign when widened to four bytes: -32768 arrives as
         // 0xFFFF8000, where widening without the sign would give 0x00008000.
         DriverState.ExtInDestRect = {-1, -2, -3, -32768};
         DriverState.CaptureDestRect = {-1, 0, 32767, -1};
         // The two switches are passed on as they are, not reduced to 0 or 1: -1 becomes
         // 0xFFFFFFFF and -2 becomes 0xFFFFFFFE.
         DriverState.Format.FilterVideo = -1;
         DriverState.Format.BobVideo = -2;
         DWORD time = 0;
         EngineCaptureFrame(0, &time);
       },
       0, 10040,
       Packet(108, {{8, 4, 4},
                    {20, 4, 0xFFFFFFFC},
                    {28, 4, 0xFFFFFFFF},
                    {32, 4, 0xFFFFFFFD},
                    {36, 4, 0xFFFFFFFE},
                    {40, 4, 0xFFFF8000},
                    {44, 4, 0xFFFFFFFF},
                    {48, 4, 32767},
                    {52, 4, 0},
                    {56, 4, 0xFFFFFFFF},
                    {60, 4, 16},
                    {64, 4, 16},
                    {68, 4, 1},
                    {76, 4, 0xFFFFFFFF},
                    {80, 4, 0xFFFFFFFE}})},
  };
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Hardware, PacketBytes, ::testing::ValuesIn(PacketCases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(HardwareTest, DisplayInfoAnswersIntoTheBlockWithoutClearingIt) {
  // Two marks set before the call, the second in the last byte of the 100-byte block. Finding both
  // in the output buffer shows that the escape is handed DisplayInfo itself, with its old
  // contents.
  DriverState.DisplayInfo[3] = 0x5A;
  DriverState.DisplayInfo[99] = 0xC3;
  driver.AnswerCode(kCodeDisplayInfo, 1).OutputByte(64, 'O').OutputByte(65, 'k');
  EXPECT_EQ(QueryDisplayInfo(), 1);

  std::vector<EscapeRecord> records = driver.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, 10006);
  EXPECT_EQ(records[0].in, Packet(100, {{0, 4, 100}}));
  EXPECT_EQ(records[0].outGiven[3], 0x5A);
  EXPECT_EQ(records[0].outGiven[99], 0xC3);
  EXPECT_STREQ(VendorKeyName(), "Ok");
}

TEST_F(HardwareTest, DisplayInfoResultAboveZeroIsSuccess) {
  struct Case {
    INT16 result;
    WORD expected;
  };
  // The values include both ends of the INT16 range. The result 2 has to come back as 1, so the
  // escape's own result is not simply passed through.
  for (Case c : {Case{1, 1}, Case{2, 1}, Case{0x7FFF, 1}, Case{0, 0}, Case{-1, 0}, Case{-32768, 0}}) {
    SCOPED_TRACE(c.result);
    driver.AnswerCode(kCodeDisplayInfo, c.result);
    EXPECT_EQ(QueryDisplayInfo(), c.expected);
  }
}

}  // namespace
}  // namespace orvcap_test
