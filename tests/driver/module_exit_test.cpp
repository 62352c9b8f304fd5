// DLLENTRYPOINT with the thunk link, WEP and the exported stub, run in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "capthk_script.h"
#include "driver/module_exit.h"
#include "driver_fixture.h"
#include "support/scripted_display_driver.h"
#include "win16/kernel/far_proc.h"
#include "win16/gdi/gdi.h"
#include "win16/kernel/loader.h"
#include "win16/kernel/thunk.h"

namespace {

namespace fs = std::filesystem;

class ModuleExitTest : public DriverTest {
 protected:
  // Moves the module's registration to orvcap.drv in the given folder. The earlier path is
  // unregistered first, so a test that calls this in a loop has one path of its own registered at
  // a time.
  void Record(const std::string& folder) {
    if (!path_.empty()) win16::UnregisterModuleFile(path_);
    path_ = folder + "/orvcap.drv";
    win16::RegisterModuleFile(path_);
  }
  std::string path_;
  orvcap_test::ScriptedDisplayDriver display_;
  // Declared after display_ because it takes its address. Members are destroyed in reverse order,
  // so this one goes while display_ still exists.
  orvcap_test::ScopedDisplayDriver installed_{&display_};
};

TEST_F(ModuleExitTest, TheThunkDataNamesInterruptEventAsTargetZero) {
  const win16::ThunkData16& data = ModuleData.ThunkData16;
  EXPECT_EQ(std::memcmp(data.Signature, "LS01", 4), 0);
  EXPECT_EQ(data.ScriptValue, CAPTHK_SCRIPT_VALUE);
  EXPECT_EQ(data.LinkState, 0u);
  // TargetTable is a far pointer, so it has to be resolved to a host address before it can be
  // compared with the table inside ModuleData.
  const auto* table = reinterpret_cast<const FARPTR*>(win16::Resolve(data.TargetTable, sizeof(FARPTR)));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table, &ModuleData.ThunkTargetTable[0]);
  EXPECT_TRUE(win16::IsFarProc(*table));
  for (const char* text : {"orvcap.drv", "orvcap32.dll", "capthk_ThunkData32"}) {
    const BYTE* segment = reinterpret_cast<const BYTE*>(&ModuleData);
    const BYTE* end = segment + sizeof ModuleData;
    // The search length includes the terminating zero, 11 bytes for "orvcap.drv", so a longer
    // string that merely begins with the name does not match.
    EXPECT_NE(std::search(segment, end, text, text + std::strlen(text) + 1), end) << text;
  }
}

TEST_F(ModuleExitTest, AttachLinksTheCompanionBesideTheModuleAndDetachUndoesIt) {
  Record(ORVCAP_BIN_DIR);
  const std::vector<BYTE> before = StateBytes();
  EXPECT_EQ(DLLENTRYPOINT(win16::DLL_PROCESS_ATTACH, instance_, instance_, 1024, 0, 0), 1);
  EXPECT_NE(ModuleData.ThunkData16.LinkState, 0u);
  EXPECT_EQ(win16::ThunkLinkCount(), 1u);
  // Linking may change the thunk data but must leave the driver state byte for byte as it was.
  EXPECT_EQ(StateBytes(), before);
  EXPECT_EQ(DLLENTRYPOINT(win16::DLL_PROCESS_DETACH, instance_, instance_, 1024, 0, 0), 1);
  EXPECT_EQ(ModuleData.ThunkData16.LinkState, 0u);
  EXPECT_EQ(win16::ThunkLinkCount(), 0u);
  EXPECT_EQ(DLLENTRYPOINT(win16::DLL_PROCESS_DETACH, instance_, instance_, 1024, 0, 0), 0);  // nothing linked
}

TEST_F(ModuleExitTest, AttachAnswersZeroWhenTheCompanionCannotBeLinked) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folder.
  fs::path empty = fs::temp_directory_path() / ("orvcap-alone-" + std::to_string(::getpid()));
  fs::create_directories(empty);
  for (const std::string& folder : {empty.string(), std::string(ORVCAP_TEST_MODULES_DIR) + "/other-script"}) {
    SCOPED_TRACE(folder);
    Record(folder);
    const std::vector<BYTE> before = StateBytes();
    EXPECT_EQ(DLLENTRYPOINT(win16::DLL_PROCESS_ATTACH, instance_, instance_, 1024, 0, 0), 0);
    EXPECT_EQ(StateBytes(), before);
    EXPECT_EQ(win16::ThunkLinkCount(), 0u);
  }
  fs::remove_all(empty);
}

// Each case sets up the state a session could leave behind, calls WEP and checks both the commands
// sent and what is still held.
TEST_F(ModuleExitTest, WepGivesBackWhatIsStillHeld) {
  struct Case {
    const char* name;
    WORD unitReady;
    bool screenDC;
    std::vector<DWORD> commands;
    bool releasesDC;
  };
  const Case cases[] = {
      {"after a normal close: only the device context", 0, true, {}, true},
      {"capture unit still started: unit first, then the device context", 1, true, {2}, true},
      {"no bring-up ever succeeded: nothing", 0, false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Records pile up across cases, and the count of two further down holds only for the records
    // of this case.
    display_.ClearRecords();
    DriverState.CaptureUnitReady = c.unitReady;
    DriverState.CaptureUnitHandle = c.unitReady ? 0x42 : 0;
    DriverState.ScreenDC = c.screenDC ? GetDC(0) : 0;
    HDC dc = DriverState.ScreenDC;
    EXPECT_EQ(WEP(0), 1);
    EXPECT_EQ(display_.EngineCommands(), c.commands);
    EXPECT_EQ(DriverState.ScreenDC, 0);
    if (c.unitReady) {
      EXPECT_EQ(DriverState.CaptureUnitReady, 0);
      auto records = display_.Records();
      ASSERT_EQ(records.size(), 2u);  // command 2, then the handle goes back
      EXPECT_EQ(records[1].code, orvcap_test::kCodeUnit);
      // The handle planted above, 0x42, must be the one that the second record carries back.
      EXPECT_EQ(records[1].InU32(20), 0x42u);
    }
    // A released device context cannot be released again; one still out can.
    if (c.screenDC) {
      EXPECT_EQ(ReleaseDC(0, dc), 0);
    }
    // The platform has a single screen device context, so getting one here proves that WEP left
    // none out, also in the case that held none.
    HDC next = GetDC(0);
    EXPECT_NE(next, 0) << "the screen device context is still held";
    ReleaseDC(0, next);
  }
}

// With command 2 answered by 0, WEP still answers 1, but the ready flag and the handle both stay,
// so the state goes on saying that the unit runs.
TEST_F(ModuleExitTest, WepKeepsTheUnitWhenTheEngineRefusesToStop) {
  display_.AnswerCommand(2, 0);
  DriverState.CaptureUnitReady = 1;
  DriverState.CaptureUnitHandle = 0x42;
  EXPECT_EQ(WEP(0), 1);
  EXPECT_EQ(DriverState.CaptureUnitReady, 1);
  EXPECT_EQ(DriverState.CaptureUnitHandle, 0x42u);
}

TEST_F(ModuleExitTest, TheExportedStubAnswersZero) {
  EXPECT_EQ(___EXPORTEDSTUB(), 0);
  EXPECT_EQ(___EXPORTEDSTUB(), 0);
}

}  // namespace
