// The 16-bit structures have the platform's exact byte layout.
#include <gtest/gtest.h>

#include "support/packed.h"

#include <cstring>

#include "win16/kernel/types.h"

namespace {

using orvcap_test::Value;

// Pins the sizes, field positions and byte order of the 16-bit structures, and the packing of far
// pointers. Bytes laid out by hand are copied to an odd address and read back through the
// structure types, so padding or a shifted field would show as a wrong value.
TEST(Layout, StructureSizes) {
  EXPECT_EQ(sizeof(RECT), 8u);
  EXPECT_EQ(sizeof(BITMAPINFOHEADER), 40u);
  EXPECT_EQ(sizeof(VIDEOHDR), 40u);
  EXPECT_EQ(sizeof(VIDEO_OPEN_PARMS), 36u);
  EXPECT_EQ(sizeof(VIDEO_STREAM_INIT_PARMS), 20u);
  EXPECT_EQ(sizeof(VIDEO_GETERRORTEXT_PARMS), 12u);
  EXPECT_EQ(sizeof(VIDEOCONFIGPARMS), 20u);
  EXPECT_EQ(sizeof(CHANNEL_CAPS), 36u);
  EXPECT_EQ(sizeof(MMTIME), 8u);
}

// A structure read from bytes laid out by hand at an odd address lands in the right fields.
TEST(Layout, FieldsReadFromPlatformBytesAtAnyAlignment) {
  // The alignment makes raw + 1 odd for certain, and the 63 bytes after it have room for the
  // largest structure used, 40 bytes.
  alignas(8) std::uint8_t raw[64] = {};
  std::uint8_t* bytes = raw + 1;                                                                // misaligned on purpose
  const std::uint8_t hdr[40] = {0x78, 0x56, 0x34, 0x12,                                         // lpData
                                0x00, 0x10, 0,    0,                                            // dwBufferLength 4096
                                0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0, 0, 0,  // dwFlags
                                0x01, 0x02, 0x03, 0x04};                                        // dwReserved[0]
  std::memcpy(bytes, hdr, sizeof hdr);
  const auto* h = reinterpret_cast<const VIDEOHDR*>(bytes);
  EXPECT_EQ(Value(h->lpData), 0x12345678u);
  EXPECT_EQ(Value(h->dwBufferLength), 4096u);
  // The flags lie at byte 20, where 0x0A is the sum of the bits 2 and 8.
  EXPECT_EQ(Value(h->dwFlags), VHDR_PREPARED | VHDR_KEYFRAME);
  EXPECT_EQ(Value(h->dwReserved[0]), 0x04030201u);

  // The time follows the two-byte wType without padding: 10 27 00 00 at byte 2 is 0x2710, or
  // 10000.
  const std::uint8_t mm[8] = {0x01, 0x00, 0x10, 0x27, 0x00, 0x00, 0, 0};
  std::memcpy(bytes, mm, sizeof mm);
  const auto* t = reinterpret_cast<const MMTIME*>(bytes);
  EXPECT_EQ(Value(t->wType), TIME_MS);
  EXPECT_EQ(Value(t->u.ms), 10000u);

  // Each field is a signed 16-bit value: FF FF is -1, and 40 01 is 0x0140, or 320.
  const std::uint8_t rc[8] = {0xFF, 0xFF, 0x02, 0x00, 0x40, 0x01, 0xF0, 0x00};
  std::memcpy(bytes, rc, sizeof rc);
  const auto* r = reinterpret_cast<const RECT*>(bytes);
  EXPECT_EQ(Value(r->left), -1);
  EXPECT_EQ(Value(r->top), 2);
  EXPECT_EQ(Value(r->right), 320);
  EXPECT_EQ(Value(r->bottom), 240);
}

TEST(Layout, FarPointerAndFourCC) {
  // The first letter is in the lowest byte: 76, 63, 61, 70 spell "vcap".
  EXPECT_EQ(FOURCC_VCAP, 0x70616376u);
  EXPECT_EQ(MakeFarPtr(0x1237, 0x0010), 0x12370010u);
  EXPECT_EQ(SelectorOf(0x12370010u), 0x1237);
  EXPECT_EQ(OffsetOf(0x12370010u), 0x0010);
}

}  // namespace
