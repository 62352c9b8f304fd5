// The store's tree: names compare without case and keep the case they were created with.
#include <gtest/gtest.h>

#include "win16/registry_store.h"

namespace win16 {
namespace {

TEST(RegistryStore, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
  RegistryStore store;
  store.CreateKey({"HKEY_LOCAL_MACHINE", "Software", "Orvanel"}).SetValue("VFW.Contrast", REG_SZ, std::vector<std::uint8_t>{'1', 0});
  RegistryKey& again = store.CreateKey({"hkey_local_machine", "SOFTWARE", "ORVANEL"});
  EXPECT_EQ(again.Name(), "Orvanel");
  again.SetValue("vfw.CONTRAST", REG_BINARY, std::vector<std::uint8_t>{2});
  ASSERT_EQ(again.Values().size(), 1u);
  EXPECT_EQ(again.Values()[0].name, "VFW.Contrast");
  EXPECT_EQ(again.Values()[0].type, REG_BINARY);
  EXPECT_EQ(store.Top().Subkeys().size(), 1u);
  EXPECT_EQ(store.FindKey({"HKEY_LOCAL_MACHINE", "software"})->Subkeys().size(), 1u);
  // Only ASCII letters fold: bytes above 127 compare as they are.
  EXPECT_TRUE(EqualNames("Vfw.Color", "VFW.COLOR"));
  EXPECT_FALSE(EqualNames("\xe4", "\xc4"));
  EXPECT_FALSE(EqualNames("VFW.Color", "VFW.Colour"));
}

TEST(RegistryStore, KeyPathsSplitAtBackslashes) {
  struct Case {
    const char* path;
    bool ok;
    KeyPath parts;
  };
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
  EXPECT_FALSE(key.DeleteValue("two"));
  ASSERT_EQ(key.Values().size(), 2u);
  EXPECT_EQ(key.Values()[0].name, "one");
  EXPECT_EQ(key.Values()[1].name, "three");
  key.CreateSubkey("B");
  EXPECT_TRUE(key.DeleteSubkey("b"));
  EXPECT_TRUE(key.Subkeys().empty());
}

}  // namespace
}  // namespace win16
