// wsprintf: 16-bit integers unless the l prefix asks for 32, texts and far pointers for %s,
// widths and flags, and the output limit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "win16/kernel/memory.h"
#include "win16/user/user.h"

namespace {

// Runs formats through wsprintf and compares the text, covering integer sizes, flags, far pointers
// and the limit. Format also checks that the returned count is the text's length, so each case
// tests both. Its static buffer is overwritten by the next call, but callers get a copy.
template <class... Args>
std::string Format(const char* format, Args... args) {
  static char out[win16::kWsprintfLimit + 16];
  int n = wsprintf(out, format, args...);
  EXPECT_EQ(n, static_cast<int>(std::strlen(out)));
  return out;
}

TEST(Wsprintf, IntegersAreSixteenBitsUnlessLong) {
  EXPECT_EQ(Format("%d x %d %s", 176, 144, "QCIF"), "176 x 144 QCIF");
  EXPECT_EQ(Format("%d x %d %s", 320, 240, ""), "320 x 240 ");
  // Only the low 16 bits count: 70000 - 65536 = 4464, and below, 40000 - 65536 = -25536.
  EXPECT_EQ(Format("%d", 70000), "4464");
  EXPECT_EQ(Format("%d", 40000), "-25536");
  EXPECT_EQ(Format("%ld", 70000), "70000");
  EXPECT_EQ(Format("%u", -1), "65535");
  EXPECT_EQ(Format("%lu", -1), "4294967295");
  EXPECT_EQ(Format("%x %X %lx", 0x1ABCD, 0xbeef, 0x12345678), "abcd BEEF 12345678");
  EXPECT_EQ(Format("%i", -7), "-7");
}

TEST(Wsprintf, WidthsFlagsAndPrecision) {
  EXPECT_EQ(Format("[%5d]", 42), "[   42]");
  EXPECT_EQ(Format("[%-5d]", 42), "[42   ]");
  // The width includes the sign, and the zeros go between it and the digits.
  EXPECT_EQ(Format("[%05d]", -42), "[-0042]");
  EXPECT_EQ(Format("[%.3d]", 7), "[007]");
  EXPECT_EQ(Format("[%#x]", 255), "[0xff]");
  EXPECT_EQ(Format("[%.2s]", "abc"), "[ab]");
  EXPECT_EQ(Format("[%4s]", "ab"), "[  ab]");
  EXPECT_EQ(Format("%c%c", 'o', 'k'), "ok");
  EXPECT_EQ(Format("100%%"), "100%");
  EXPECT_EQ(Format("%d and %d", 1), "1 and 0") << "a missing argument reads as 0";
}

TEST(Wsprintf, FarPointersAreResolvedThroughTheSelectorTable) {
  win16::Block block = win16::AllocBlock(8);
  std::memcpy(block.host, "far", 4);
  EXPECT_EQ(Format("%s!", block.base), "far!");
  // Overwrites the terminator too, so reading must stop at the segment's end.
  std::memset(block.host, 'x', 8);
  EXPECT_EQ(Format("[%s]", block.base), "[]") << "no terminator within the segment";
  win16::FreeBlock(block.base);
  EXPECT_EQ(Format("[%s]", block.base), "[]") << "a freed selector";
  EXPECT_EQ(Format("[%s]", static_cast<const char*>(nullptr)), "[(null)]");
}

TEST(Wsprintf, TheOutputStopsAtTheLimit) {
  std::string longText(3000, 'a');
  // The limit counts the terminator, hence one character less.
  EXPECT_EQ(Format("%s", longText.c_str()).size(), static_cast<std::size_t>(win16::kWsprintfLimit - 1));
  // Padding is held to the limit as well.
  EXPECT_EQ(Format("%99999d", 1).size(), static_cast<std::size_t>(win16::kWsprintfLimit - 1));
}

}  // namespace
