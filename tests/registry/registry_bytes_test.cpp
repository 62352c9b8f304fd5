// The bytes of names and data, in place or on the heap: every way of making, copying, moving and
// replacing them keeps exactly the bytes given, across the size where they leave their place.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "win16/registry/registry_bytes.h"

namespace win16 {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Pattern(std::size_t length, unsigned seed) {
  Bytes data(length);
  for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(seed * 31 + i * 7);
  return data;
}

// Lengths on both sides of the 15 bytes held in place, and the most a value holds.
constexpr std::size_t kLengths[] = {0, 1, 14, 15, 16, 17, 255, 65536};

TEST(RegistryBytes, EveryCopyMoveAndReplacementKeepsTheBytesGiven) {
  for (std::size_t a : kLengths) {
    for (std::size_t b : kLengths) {
      const Bytes first = Pattern(a, 1), second = Pattern(b, 2);
      RegistryData data(first);
      EXPECT_EQ(Bytes(data), first) << a;
      EXPECT_EQ(data.size(), a);

      RegistryData copy(data);
      RegistryData moved(std::move(data));
      EXPECT_EQ(Bytes(copy), first) << a;
      EXPECT_EQ(Bytes(moved), first) << a;

      RegistryData other(second);
      copy = other;
      EXPECT_EQ(Bytes(copy), second) << a << " = " << b;
      EXPECT_EQ(Bytes(other), second) << a << " = " << b;
      moved = std::move(other);
      EXPECT_EQ(Bytes(moved), second) << a << " = " << b;
      RegistryData replaced(first);
      replaced.assign(second);
      EXPECT_EQ(Bytes(replaced), second) << a << " then " << b;
      EXPECT_EQ(replaced == RegistryData(first), a == b && first == second) << a << " == " << b;
      RegistryData& same = copy;
      copy = same;
      EXPECT_EQ(Bytes(copy), second) << b << ": assigned to itself";
    }
  }
}

TEST(RegistryBytes, EqualOnlyWithTheSameBytes) {
  struct Case {
    Bytes a, b;
    bool equal;
  };
  const Case cases[] = {
      {{}, {}, true},
      {{0}, {}, false},
      {Pattern(15, 3), Pattern(15, 3), true},
      {Pattern(16, 3), Pattern(16, 3), true},
      {Pattern(16, 3), Pattern(15, 3), false},
      {Pattern(300, 3), Pattern(300, 4), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RegistryData(c.a) == RegistryData(c.b), c.equal) << c.a.size() << " " << c.b.size();
    EXPECT_EQ(RegistryData(c.a) == c.b, c.equal);
  }
}

TEST(RegistryBytes, NamesReadAsText) {
  const std::string texts[] = {"", "VFW.Contrast", "fifteen chars..", "VFW.InputStandard", std::string(255, 'n')};
  for (const std::string& text : texts) {
    const RegistryName name(text);
    EXPECT_EQ(std::string_view(name), text);
    EXPECT_EQ(std::string(name), text);
    EXPECT_TRUE(name == text.c_str());
    EXPECT_EQ(RegistryName(text.c_str()), name);
    std::ostringstream printed;
    printed << name;
    EXPECT_EQ(printed.str(), text);
  }
}

}  // namespace
}  // namespace win16
