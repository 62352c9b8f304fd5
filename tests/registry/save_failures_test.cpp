// The count of values RegSetValueEx could not save, which tells a host that settings were lost.
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "win16/registry/registry.h"
#include "win16/registry/registry_host.h"

namespace {

// Moves the registry from a writable file to one that cannot be written and compares the failure
// count around the RegSetValueEx calls. A value that is saved and a call on a bad handle must both
// leave the count as it was. Two writes to the blocked store must add two and leave a reason that
// names the path.
TEST(RegistrySaveFailures, EveryValueThatCouldNotBeSavedIsCountedWithTheReason) {
  orvcap_test::TempDir dir;
  std::string file = dir.File("registry.reg");
  std::string error;
  ASSERT_TRUE(win16::UseRegistryFile(file, win16::RegistryStart::Load, error)) << error;
  ASSERT_TRUE(win16::RegistryCreateKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanel\\VFW"));
  HKEY key = 0;
  ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanel\\VFW", &key), ERROR_SUCCESS);
  const BYTE data[] = "1";
  // Later checks compare with this value, so the test does not need the count to begin at zero.
  const std::uint64_t start = win16::ModuleRegistrySaveFailures().count;

  ASSERT_EQ(RegSetValueEx(key, "Saved", 0, REG_SZ, data, sizeof data), ERROR_SUCCESS);
  EXPECT_EQ(win16::ModuleRegistrySaveFailures().count, start) << "a value saved is no failure";
  EXPECT_EQ(RegSetValueEx(0xDEAD, "Refused", 0, REG_SZ, data, sizeof data), ERROR_INVALID_HANDLE);
  EXPECT_EQ(win16::ModuleRegistrySaveFailures().count, start) << "a refused call is the caller's, no lost save";

  // The store's file can no longer be written: its folder is a file now.
  orvcap_test::TempDir other;
  std::string blocked = other.File("blocked");
  orvcap_test::WriteFile(blocked, "");
  // The result is not checked here, because the RegistryCreateKey call below shows that writes now
  // fail.
  win16::UseRegistryFile(blocked + "/registry.reg", win16::RegistryStart::Afresh, error);
  ASSERT_TRUE(win16::RegistryCreateKey("HKEY_LOCAL_MACHINE\\SOFTWARE").code == ERROR_CANTWRITE);
  // A predefined root needs no RegOpenKey, so these writes depend on no key existing in the
  // blocked store.
  HKEY root = HKEY_LOCAL_MACHINE;
  for (const char* name : {"One", "Two"}) {
    EXPECT_EQ(RegSetValueEx(root, name, 0, REG_SZ, data, sizeof data), ERROR_CANTWRITE) << name;
  }
  win16::RegistrySaveFailures failures = win16::ModuleRegistrySaveFailures();
  EXPECT_EQ(failures.count, start + 2);
  EXPECT_NE(failures.lastReason.find(blocked), std::string::npos) << failures.lastReason;
  EXPECT_NE(failures.lastReason.find("Not a directory"), std::string::npos) << failures.lastReason;
  RegCloseKey(key);
  win16::UseMemoryRegistry();
}

}  // namespace
