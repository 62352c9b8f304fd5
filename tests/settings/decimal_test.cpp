// The decimal text of the stored values: reading any text, writing any 32-bit value.
#include <gtest/gtest.h>

#include <cstring>

#include "settings/setting_storage.h"

namespace {

// Checks ParseDecimal, the two character tests and FormatDecimal one by one against fixed tables,
// then runs formatted text back through the parser. Parsing stops at the first byte that does not
// fit and gives 0 when no digit was read, so no input counts as an error.
TEST(Decimal, ParseTakesBlanksSignAndDigits) {
  struct Case {
    const char* text;
    LONG value;
  };
  const Case cases[] = {
      {"  +1", 1},
      {"-0", 0},
      {"12abc", 12},
      {"- 5", 0},
      {"abc", 0},
      {"", 0},
      {"+", 0},
      {"+-5", 0},
      {"007", 7},
      {"1 2", 1},
      {"0 5", 0},  // a leading zero is a digit: the number ends at the blank after it
      {"0-5", 0},
      {"\t\n\v\f\r 42", 42},
      {"\xa0"
       "5",
       0},  // no-break space is not a blank
      {"\x85"
       "5",
       0},
      {"-1", -1},
      {"2147483647", 2147483647},
      {"2147483648", INT32_MIN},
      {"-2147483648", INT32_MIN},
      {"4294967295", -1},
      {"4294967296", 0},            // 32-bit arithmetic wraps
      {"12345678901", -539222987},  // 12345678901 mod 2^32, taken as signed
      {"99999999999999999999", 1661992959},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.value) << '"' << c.text << '"';
}

TEST(Decimal, BlankAndDigitAreExactlyTheseBytes) {
  // The range covers a byte read as signed or unsigned char: 0xA0 arrives as -96 or as 160, and
  // neither may count as a blank.
  for (int c = -128; c < 256; ++c) {
    const bool blank = c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32;
    EXPECT_EQ(IsBlankChar(c), blank) << c;
    EXPECT_EQ(IsDigitChar(c), c >= 48 && c <= 57) << c;
  }
}

TEST(Decimal, FormatWritesDigitsAndANul) {
  struct Case {
    DWORD value;
    const char* text;
  };
  const Case cases[] = {{0, "0"},
                        {5, "5"},
                        {10, "10"},
                        {108, "108"},
                        {65537, "65537"},
                        {1000000000, "1000000000"},
                        {4294967295u, "4294967295"}};
  for (const Case& c : cases) {
    char buffer[kDecimalBufferSize + 4];
    // The filler makes stray writes visible, also in the four bytes past kDecimalBufferSize. For 5
    // the digit and NUL take bytes 0 and 1, and the rest must stay 0x7E.
    std::memset(buffer, 0x7E, sizeof buffer);
    FormatDecimal(c.value, buffer);
    EXPECT_STREQ(buffer, c.text);
    const std::size_t used = std::strlen(c.text) + 1;
    for (std::size_t i = used; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0x7E) << c.value << " wrote byte " << i;
  }
}

TEST(Decimal, FormattedTextParsesBackToTheValue) {
  for (DWORD power = 1;; power *= 10) {
    // These values sit on both sides of each change in digit count, such as 99, 100 and 101. At
    // 1000000000 the last one wraps to 410065415, which is still a valid DWORD.
    for (DWORD v : {power - 1, power, power + 1, power * 9 + 7}) {
      char buffer[kDecimalBufferSize];
      FormatDecimal(v, buffer);
      EXPECT_EQ(static_cast<DWORD>(ParseDecimal(buffer)), v) << buffer;
    }
    // The loop has no other end. Multiplying 1000000000 by ten would wrap to 1410065408, so it
    // stops after testing that power.
    if (power > 0xFFFFFFFFu / 10) break;
  }
}

}  // namespace
