// The module's code in-process with its dialogs on the headless desktop: the platform from its
// start, the start-up code run (data segment, resources), the settings at their defaults, a screen
// DC, the scripted display driver, and the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/dialog_ids.h"
#include "dialogs/format_dialog.h"
#include "dialogs/hardware_operations.h"
#include "dialogs/source_dialog.h"
#include "state/driver_state.h"
#include "hw/decoder.h"
#include "support/module_image.h"
#include "support/platform_scope.h"
#include "support/scripted_display_driver.h"
#include "win16/mmsystem/clock.h"
#include "win16/kernel/entry_lock.h"
#include "win16/gdi/gdi.h"
#include "win16/host/headless.h"
#include "win16/kernel/kernel.h"
#include "win16/kernel/resources.h"
#include "win16/user/user.h"
#include "win16/user/window.h"

namespace orvcap_test {

using win16::ScriptAction;

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win16::SetClockMode(win16::ClockMode::Virtual);
    instance_ = orvcap_test::StartModule();
    ASSERT_NE(instance_, 0);
    DriverState.ScreenDC = GetDC(0);
    ASSERT_NE(DriverState.ScreenDC, 0);
    SetDefaultSettings();
    win16::InstallDisplayDriver(&display);
  }

  // The settings as a first load leaves them, and the capture format of mode 4 with the capture
  // unit started, as the external-in open leaves them.
  static void SetDefaultSettings() {
    DriverState.Source = {kConnectorComposite, kStandardNtsc, 108, 127, 127, 1};
    DriverState.Format = {1, 0, 4};
    BITMAPINFOHEADER& f = DriverState.CaptureFormat;
    f = BITMAPINFOHEADER{};
    f.biSize = 40;
    f.biWidth = 176;
    f.biHeight = 144;
    f.biPlanes = 1;
    f.biBitCount = 16;
    f.biCompression = BI_RGB;
    f.biSizeImage = 176 * 144 * 2;
    DriverState.CaptureUnitReady = 1;
  }

  // Shows a dialog as DVM_DIALOG does, from inside a module entry, on a headless desktop that
  // carries out `actions`. When the actions run out while the dialog is open the test fails.
  INT16 Show(WORD templateId, DLGPROC proc, std::vector<ScriptAction> actions) {
    desktop = win16::HeadlessDesktop(std::move(actions));
    desktop.onScriptEnd = [](HWND) { ADD_FAILURE() << "the script ended with the dialog still open"; };
    win16::InstallInputDriver(&desktop);
    win16::InstallRenderer(&desktop);
    display.ClearRecords();
    win16::ModuleEntry entry;
    INT16 result = DialogBox(instance_, MAKEINTRESOURCE(templateId), 0, proc);
    EXPECT_EQ(desktop.Error(), "");
    return result;
  }
  INT16 ShowSource(std::vector<ScriptAction> actions) {
    return Show(IDD_VIDEO_SOURCE, SourceDialogProc, std::move(actions));
  }
  INT16 ShowFormat(std::vector<ScriptAction> actions) {
    return Show(IDD_VIDEO_FORMAT, FormatDialogProc, std::move(actions));
  }

  // The hardware operations since the last call (or since the dialog opened).
  std::vector<std::string> TakeOperations() {
    std::vector<std::string> ops = Operations(display.Records());
    display.ClearRecords();
    return ops;
  }
  // An action that checks the hardware operations caused since the previous check.
  ScriptAction ExpectOperations(const std::vector<std::string>& expected, const std::string& what) {
    return ScriptAction::Run([this, expected, what](HWND) { EXPECT_EQ(TakeOperations(), expected) << what; });
  }
  // The decoder answers a status read with a PAL or an NTSC signal.
  void SignalIs(BYTE status) { display.AnswerDecoder(orvcap_test::kOpDecoderRead, 1).OutputByte(15, status); }

  static std::uint64_t NowMillis() { return win16::ClockMicros() / 1000; }
  static const win16::Window& Control(HWND dialog, int id) {
    const win16::Window* c = win16::FindControl(dialog, static_cast<WORD>(id));
    EXPECT_NE(c, nullptr) << "no control " << id;
    static const win16::Window kNone;
    return c != nullptr ? *c : kNone;
  }

 private:
  orvcap_test::PlatformScope platform_;  // first: made before and undone after every other member

 protected:
  orvcap_test::ScriptedDisplayDriver display;
  win16::HeadlessDesktop desktop;
  HINSTANCE instance_ = 0;
};

}  // namespace orvcap_test
