// The store's tree: names compare without case and keep the case they were created with.
#include <gtest/gtest.h>

#include "win16/registry/registry_store.h"

namespace win16 {
namespace {

TEST(RegistryStore, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
  RegistryStore store;
  // CreateKey makes the missing keys on the way and returns the last one.
  store.CreateKey({"HKEY_LOCAL_MACHINE", "Software", "Orvanel"})
      .SetValue("VFW.Contrast", REG_SZ, std::vector<std::uint8_t>{'1', 0});
  // The same path in another case finds the key that exists. A second key would carry the new
  // spelling and start without values.
  RegistryKey& again = store.CreateKey({"hkey_local_machine", "SOFTWARE", "ORVANEL"});
  EXPECT_EQ(again.Name(), "Orvanel");
  // Name, type and data all differ from the first call, yet the value is overwritten: type and
  // data change, the name keeps its first spelling.
  again.SetValue("vfw.CONTRAST", REG_BINARY, std::vector<std::uint8_t>{2});
  ASSERT_EQ(again.Values().size(), 1u);
  EXPECT_EQ(again.Values()[0].name, "VFW.Contrast");
  EXPECT_EQ(again.Values()[0].type, REG_BINARY);
  EXPECT_EQ(store.Top().Subkeys().size(), 1u);
  EXPECT_EQ(store.FindKey({"HKEY_LOCAL_MACHINE", "software"})->Subkeys().size(), 1u);
  // Only ASCII letters fold: bytes above 127 compare as they are.
  EXPECT_TRUE(EqualNames("Vfw.Color", "VFW.COLOR"));
  // In Latin-1 these are a small and a capital letter, which a comparison that follows the locale
  // could take as equal.
  EXPECT_FALSE(EqualNames("\xe4", "\xc4"));
  EXPECT_FALSE(EqualNames("VFW.Color", "VFW.Colour"));
}

TEST(RegistryStore, KeyPathsSplitAtBackslashes) {
  struct Case {
    const char* path;
    bool ok;
    KeyPath parts;
  };
  // An empty part is refused wherever it stands: at the front, at the end or between two
  // backslashes. So is a control character such as a tab.
  const Case cases[] = {
      {"SOFTWARE\\Orvanel\\VFW", true, {"SOFTWARE", "Orvanel", "VFW"}},
      {"VFW", true, {"VFW"}},
      {"", false, {}},
      {"\\SOFTWARE", false, {}},
      {"SOFTWARE\\", false, {}},
      {"SOFTWARE\\\\VFW", false, {}},
      {"SOFT\tWARE", false, {}},
  };
  for (const Case& c : cases) {
    KeyPath parts;
    EXPECT_EQ(SplitKeyPath(c.path, parts), c.ok) << c.path;
    // The parts are compared for good paths alone, so nothing is promised about what a refused
    // path leaves in them. Joining gives back the exact path.
    if (c.ok) {
      EXPECT_EQ(parts, c.parts) << c.path;
      EXPECT_EQ(JoinKeyPath(parts), c.path);
    }
  }
}

TEST(RegistryStore, DeletingLeavesTheOthers) {
  RegistryStore store;
  RegistryKey& key = store.CreateKey({"HKEY_LOCAL_MACHINE", "A"});
  for (const char* name : {"one", "two", "three"}) key.SetValue(name, REG_SZ, std::vector<std::uint8_t>{0});
  EXPECT_TRUE(key.DeleteValue("TWO"));
  // The value is already gone, and deleting reports whether there was one.
  EXPECT_FALSE(key.DeleteValue("two"));
  // The values left keep the order they were stored in.
  ASSERT_EQ(key.Values().size(), 2u);
  EXPECT_EQ(key.Values()[0].name, "one");
  EXPECT_EQ(key.Values()[1].name, "three");
  key.CreateSubkey("B");
  EXPECT_TRUE(key.DeleteSubkey("b"));
  EXPECT_TRUE(key.Subkeys().empty());
}

TEST(RegistryStore, LookupsFindTheRightEntryAfterDeletions) {
  constexpr int kCount = 1000;
  RegistryKey key("K");
  for (int i = 0; i < kCount; ++i) {
    // The number is spread over two bytes because there are 1000 entries: with one byte, 1 and 257
    // would hold the same data and a lookup that found the wrong one could pass.
    key.SetValue("Value" + std::to_string(i), REG_DWORD, std::vector<std::uint8_t>{BYTE(i), BYTE(i >> 8)});
    key.CreateSubkey("Sub" + std::to_string(i)).SetValue("", REG_SZ, std::vector<std::uint8_t>{BYTE(i), BYTE(i >> 8)});
  }
  // Removes 0, 3 and so on up to 999, which is 334 of each kind, from the front, the middle and
  // the end, so the positions of the others shift.
  for (int i = 0; i < kCount; i += 3) {
    ASSERT_TRUE(key.DeleteValue("VALUE" + std::to_string(i)));
    ASSERT_TRUE(key.DeleteSubkey("sub" + std::to_string(i)));
  }
  EXPECT_FALSE(key.SetValue("value1", REG_DWORD, std::vector<std::uint8_t>{1, 0})) << "the same data: no change";
  // value0 was deleted above, so this adds a new entry under the new spelling instead of changing
  // an old one.
  EXPECT_TRUE(key.SetValue("value0", REG_DWORD, std::vector<std::uint8_t>{7}));
  // Starts at 1 because value0 is back and would break the rule that multiples of 3 are gone.
  for (int i = 1; i < kCount; ++i) {
    const std::vector<std::uint8_t> data{BYTE(i), BYTE(i >> 8)};
    const RegistryValue* value = key.FindValue("value" + std::to_string(i));
    const RegistryKey* sub = key.FindSubkey("SUB" + std::to_string(i));
    if (i % 3 == 0) {
      EXPECT_EQ(value, nullptr) << i;
      EXPECT_EQ(sub, nullptr) << i;
      continue;
    }
    ASSERT_NE(value, nullptr) << i;
    EXPECT_EQ(value->name, "Value" + std::to_string(i));
    EXPECT_EQ(value->data, data);
    ASSERT_NE(sub, nullptr) << i;
    EXPECT_EQ(sub->Name(), "Sub" + std::to_string(i));
    EXPECT_EQ(sub->FindValue("")->data, data);
  }
  EXPECT_EQ(key.Values().back().name, "value0") << "stored again, it comes last";
  // 1000 - 334 + 1 = 667 values, the one stored again included, and 666 subkeys below.
  EXPECT_EQ(key.Values().size(), std::size_t{kCount - (kCount + 2) / 3 + 1});
  EXPECT_EQ(key.Subkeys().size(), std::size_t{kCount - (kCount + 2) / 3});
}

TEST(RegistryStore, PathsBeyondTheLimitsAreNamed) {
  const std::string longest(kMaxKeyNameLength, 'n');
  KeyPath path{"HKEY_LOCAL_MACHINE", longest};
  // nullptr means within the limits; otherwise the result says what is exceeded.
  EXPECT_EQ(KeyPathBeyondLimits(path), nullptr);
  path.back() += 'n';
  EXPECT_NE(KeyPathBeyondLimits(path), nullptr);
  // Every "k" adds two characters with its backslash. The loop stops when another would not fit,
  // so the path ends at the limit or one short of it, and one more part goes beyond in both cases.
  path = {"HKEY_LOCAL_MACHINE"};
  while (JoinKeyPath(path).size() + 2 <= kMaxKeyPathLength) path.push_back("k");
  EXPECT_EQ(KeyPathBeyondLimits(path), nullptr);
  path.push_back("k");
  EXPECT_NE(KeyPathBeyondLimits(path), nullptr);
  // Both limits are inclusive: the longest name with the largest data still passes.
  EXPECT_EQ(ValueBeyondLimits(std::string(kMaxValueNameLength, 'v'), kMaxValueDataSize), nullptr);
  EXPECT_NE(ValueBeyondLimits(std::string(kMaxValueNameLength + 1, 'v'), 0), nullptr);
  EXPECT_NE(ValueBeyondLimits("v", kMaxValueDataSize + 1), nullptr);
}

}  // namespace
}  // namespace win16
