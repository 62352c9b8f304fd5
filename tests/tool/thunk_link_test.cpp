// The loaded module and its companion: the link made at load, and a load refused without it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "capthk_script.h"
#include "win16/kernel/loader.h"
#include "win16/kernel/memory.h"
#include "win16/kernel/thunk.h"

namespace {

namespace fs = std::filesystem;

const std::string kBin = ORVCAP_BIN_DIR;

TEST(ThunkLink, TheLoadedModuleExportsItsThunkDataAndLinksTheCompanion) {
  std::string error;
  auto module = win16::LoadedModule::Load(kBin + "/orvcap.drv", error);
  ASSERT_TRUE(module) << error;
  auto* data = static_cast<const win16::ThunkData16*>(module->Export("CAPTHK_THUNKDATA16"));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::memcmp(data->Signature, "LS01", 4), 0);
  EXPECT_EQ(data->ScriptValue, CAPTHK_SCRIPT_VALUE);
  EXPECT_NE(data->LinkState, 0u);
  // The target table lies in the module's data segment, and target 0 is INTERRUPTEVENT's procedure.
  EXPECT_EQ(SelectorOf(data->TargetTable), module->Instance());
  EXPECT_NE(win16::Resolve(data->TargetTable, sizeof(FARPTR)), nullptr);
  EXPECT_EQ(win16::ThunkLinkCount(), 1u);
  module.reset();
  EXPECT_EQ(win16::ThunkLinkCount(), 0u);
}

TEST(ThunkLink, AModuleWithoutAMatchingCompanionBesideItDoesNotLoad) {
  fs::path base = fs::temp_directory_path() / ("orvcap-load-" + std::to_string(::getpid()));
  struct Case {
    const char* name;
    const char* companion;  // copied beside the module, or none
    bool fifo = false;      // a FIFO in the companion's place, which the dynamic loader would wait on
  };
  const std::string other = std::string(ORVCAP_TEST_MODULES_DIR) + "/other-script/orvcap32.dll";
  for (Case c : {Case{"no companion", nullptr}, Case{"companion of another script", other.c_str()},
                 Case{"a FIFO for a companion", nullptr, true}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(base);
    fs::create_directories(base);
    fs::copy_file(kBin + "/orvcap.drv", base / "orvcap.drv");
    if (c.companion != nullptr) fs::copy_file(c.companion, base / "orvcap32.dll");
    if (c.fifo) {
      ASSERT_EQ(::mkfifo((base / "orvcap32.dll").c_str(), 0600), 0);
    }
    std::string error;
    auto module = win16::LoadedModule::Load((base / "orvcap.drv").string(), error);
    EXPECT_FALSE(module);
    EXPECT_NE(error.find("refused to attach"), std::string::npos) << error;
    EXPECT_EQ(win16::ThunkLinkCount(), 0u);
    EXPECT_EQ(win16::FindModuleFile("orvcap.drv"), "");
  }
  fs::remove(base / "orvcap32.dll");
  fs::copy_file(kBin + "/orvcap32.dll", base / "orvcap32.dll");
  std::string error;
  EXPECT_TRUE(win16::LoadedModule::Load((base / "orvcap.drv").string(), error)) << error;
  fs::remove_all(base);
}

}  // namespace
