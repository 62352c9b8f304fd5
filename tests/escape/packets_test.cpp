// The packet layouts as the display driver reads them, byte by byte, and field access that keeps
// inside the packet.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "escape/packets.h"

namespace {

// Puts the position and width written out in the test beside those the header declares.
struct Layout {
  const char* name;
  std::size_t offset;
  std::size_t width;
  std::size_t actualOffset;
  std::size_t actualWidth;
};

// The width comes from the field's value type, so a field changed from 32 to 16 bits is caught
// even if its offset stays the same.
template <typename T>
Layout Of(const char* name, std::size_t offset, std::size_t width, escape::Field<T> field) {
  return {name, offset, width, field.offset, sizeof(T)};
}

// Every field where the peer expects it: a changed offset would still pass every test in which
// driver and board agree through this header, and break the real display driver.
TEST(EscapePackets, EveryFieldLiesWhereTheDisplayDriverReadsIt) {
  namespace d = escape::decoder;
  namespace i = escape::display_info;
  namespace u = escape::capture_unit;
  namespace e = escape::engine;
  // The numbers are literals and not taken from the header, since a value derived from it would
  // move along with a mistake. Decoder register and reply share byte 15. The engine's rectangles
  // run left, right, top, bottom, which is not the member order of RECT.
  const std::vector<Layout> layouts = {
      Of("decoder operation", 8, 4, d::kOperation),
      Of("decoder address", 12, 2, d::kAddress),
      Of("decoder length", 14, 1, d::kLength),
      Of("decoder register", 15, 1, d::kRegister),
      Of("decoder value", 16, 1, d::kValue),
      Of("decoder reply", 15, 1, d::kReply),
      Of("info size", 0, 4, i::kSize),
      Of("unit size", 0, 4, u::kSize),
      Of("unit operation", 8, 4, u::kOperation),
      Of("unit register", 12, 4, u::kRegister),
      Of("unit value", 16, 4, u::kValue),
      Of("unit handle", 20, 4, u::kHandle),
      Of("command", 8, 4, e::kCommand),
      Of("width", 12, 4, e::kWidth),
      Of("height", 16, 4, e::kHeight),
      Of("DIB width", 20, 4, e::kDibWidth),
      Of("buffer", 24, 4, e::kBuffer),
      Of("external-in left", 28, 4, e::kExternalIn.left),
      Of("external-in right", 32, 4, e::kExternalIn.right),
      Of("external-in top", 36, 4, e::kExternalIn.top),
      Of("external-in bottom", 40, 4, e::kExternalIn.bottom),
      Of("destination left", 44, 4, e::kDestination.left),
      Of("destination right", 48, 4, e::kDestination.right),
      Of("destination top", 52, 4, e::kDestination.top),
      Of("destination bottom", 56, 4, e::kDestination.bottom),
      Of("destination bits", 60, 4, e::kDstBits),
      Of("source bits", 64, 4, e::kSrcBits),
      Of("bottom-up", 68, 4, e::kBottomUp),
      Of("PAL flag", 72, 4, e::kPalFlag),
      Of("filter", 76, 4, e::kFilter),
      Of("bob", 80, 4, e::kBob),
      Of("window base", 88, 4, e::kOutBase),
      Of("window width", 92, 4, e::kOutWidth),
      Of("window height", 96, 4, e::kOutHeight),
      Of("window pitch", 100, 4, e::kOutPitch),
      Of("time", 104, 4, e::kOutTime),
  };
  // EXPECT and not ASSERT, so one run names every field that has moved.
  for (const Layout& l : layouts) {
    EXPECT_EQ(l.actualOffset, l.offset) << l.name;
    EXPECT_EQ(l.actualWidth, l.width) << l.name;
  }
  EXPECT_EQ(i::kVendorKey.offset, 64u);
  // The text fills the rest of its packet: 64 + 36 = 100, the packet size checked below.
  EXPECT_EQ(i::kVendorKey.size, 36u);

  struct Kind {
    std::int16_t code, expectedCode;
    std::size_t size, expectedSize;
  };
  // A packet's size is checked apart from its fields, because a packet that lost or gained bytes
  // at the end would still have every offset right.
  for (Kind k : {Kind{d::kCode, 10004, d::kPacketSize, 288}, Kind{i::kCode, 10006, i::kPacketSize, 100},
                 Kind{u::kCode, 10010, u::kPacketSize, 36}, Kind{e::kCode, 10040, e::kPacketSize, 108}}) {
    EXPECT_EQ(k.code, k.expectedCode);
    EXPECT_EQ(k.size, k.expectedSize) << k.code;
  }
}

TEST(EscapePackets, FieldsAreLittleEndianWhateverTheirWidth) {
  std::array<std::uint8_t, 12> p{};
  escape::Put(p, escape::U32Field{0}, 0x12345678u);
  escape::Put(p, escape::U16Field{4}, 0xBEEF);
  escape::Put(p, escape::U8Field{6}, 0x7F);
  // -2 is stored as 0xFFFFFFFE, low byte first: FE FF FF FF.
  escape::Put(p, escape::U32Field{8}, static_cast<std::uint32_t>(-2));
  // Byte 7 belongs to no field and is still 0, so the one-byte write at 6 did not spill over.
  EXPECT_EQ(p, (std::array<std::uint8_t, 12>{0x78, 0x56, 0x34, 0x12, 0xEF, 0xBE, 0x7F, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(escape::Get(p, escape::U32Field{0}), 0x12345678u);
  EXPECT_EQ(escape::Get(p, escape::U16Field{4}), 0xBEEF);
  EXPECT_EQ(escape::Get(p, escape::U8Field{6}), 0x7F);
  // Bytes 1 to 4 are 56 34 12 EF, which crosses from the first field into the second.
  EXPECT_EQ(escape::Get(p, escape::U32Field{1}), 0xEF123456u);  // fields need no alignment
  EXPECT_EQ(escape::GetSigned(p, escape::U32Field{8}), -2);
}

TEST(EscapePackets, AFieldPastTheEndOfThePacketReadsZeroAndIsNotWritten) {
  struct Case {
    std::size_t size;
    bool fits;
  };
  // A 4-byte field at offset 8 of packets of every length around its end.
  for (Case c : {Case{0, false}, Case{3, false}, Case{8, false}, Case{11, false}, Case{12, true}, Case{13, true}}) {
    SCOPED_TRACE(c.size);
    std::vector<std::uint8_t> p(c.size, 0xAB);
    std::vector<std::uint8_t> before = p;
    // Writes 0 over the 0xAB fill, so reading 0 back from a packet that fits proves the write took
    // place.
    escape::Put(p, escape::U32Field{8}, 0);
    EXPECT_EQ(escape::Fits(p, escape::U32Field{8}), c.fits);
    if (c.fits) {
      EXPECT_EQ(escape::Get(p, escape::U32Field{8}), 0u);
    } else {
      EXPECT_EQ(p, before);
      // Zero and not a part of the value: the fill bytes that do exist must not show through.
      EXPECT_EQ(escape::Get(before, escape::U32Field{8}), 0u);
    }
  }
  std::vector<std::uint8_t> p(4, 0xAB);
  // Adding the width of 1 to this offset gives 0, so a check on the sum alone would let it pass.
  EXPECT_EQ(escape::Get(p, escape::U8Field{SIZE_MAX}), 0) << "an offset near the top of the range does not wrap";
  // Here the sum wraps to 2, which looks as if it lay inside the 4-byte packet.
  escape::Put(p, escape::U32Field{SIZE_MAX - 1}, 1);
  EXPECT_EQ(p, std::vector<std::uint8_t>(4, 0xAB));
}

TEST(EscapePackets, TextEndsAtItsZeroOrItsFieldAndNeverReadsPastThePacket) {
  struct Case {
    std::string bytes;
    std::size_t packetSize;
    std::string text;
  };
  using namespace std::string_literals;
  // The field covers bytes 2 to 5.
  const escape::TextField field{2, 4};
  // The rows run from a zero inside the field, over no zero at all, to a zero at its start. A
  // packet of 6 bytes ends exactly with the field and gives all four letters. At 5 the field no
  // longer fits whole, and the result is empty rather than "abc". The s suffix keeps the
  // characters after an embedded zero.
  for (const Case& c : {Case{"..ab\0z.."s, 8, "ab"}, Case{"..abcdef", 8, "abcd"}, Case{"..\0bcdef"s, 8, ""},
                        Case{"..abcdef", 6, "abcd"}, Case{"..abcdef", 5, ""}, Case{"..", 1, ""}}) {
    SCOPED_TRACE(c.bytes.substr(0, c.packetSize));
    std::vector<std::uint8_t> p(c.bytes.begin(), c.bytes.end());
    // Cuts the packet to the length under test; no row asks for more bytes than its string has.
    p.resize(c.packetSize);
    EXPECT_EQ(escape::GetText(p, field), c.text);
  }
}

}  // namespace
