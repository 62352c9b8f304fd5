/*
 * Runs the dialog that picks a capture size and two filter options. Edits go straight into
 * DriverState.Format while the dialog is open, and the copy taken at WM_INITDIALOG lets Cancel
 * undo them. The chosen size reaches the capture format only on OK, whereas a Bob Video change is
 * passed to the engine at once.
 */
#include "dialogs/format_dialog.h"

#include "capture/formats.h"
#include "dialogs/dialog_helpers.h"
#include "dialogs/dialog_ids.h"
#include "dialogs/dialog_messages.h"
#include "state/driver_state.h"
#include "state/module_data.h"
#include "hw/engine.h"
#include "settings/setting_table.h"
#include "win16/user/user.h"

namespace {

constexpr auto kDefaultModeIndex = static_cast<LONG>(kModeIndexSetting.Default);
constexpr auto kDefaultBobVideo = static_cast<INT16>(kBobVideoSetting.Default);
constexpr auto kDefaultFilterVideo = static_cast<INT16>(kFilterVideoSetting.Default);
constexpr char kListLineFormat[] = "%d x %d %s";

FormatSettings& Settings() { return DriverState.Format; }

// The low word of ModeIndex serves both as list line and as index into CaptureModeTable, so it
// must lie within the table.
WORD ModeLine() { return LoWord(static_cast<DWORD>(Settings().ModeIndex)); }

void Refresh(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_CAPTURE_SIZE);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  // Lines are added in table order, so line n stands for CaptureModeTable[n]. One buffer can serve
  // them all because the list box keeps its own copy of each string.
  for (const CaptureMode& mode : CaptureModeTable) {
    const char* suffix = mode.Suffix != nullptr ? mode.Suffix : "";
    // A 320 by 240 mode without a suffix gives "320 x 240 ", trailing space included.
    wsprintf(ModuleData.DialogLine, kListLineFormat, static_cast<INT16>(mode.Width), static_cast<INT16>(mode.Height),
             suffix);
    SendMessage(list, LB_ADDSTRING, 0, static_cast<LPARAM>(DataSegmentPointer(ModuleData.DialogLine)));
  }
  SendMessage(list, LB_SETCURSEL, ModeLine(), 0);
  SetCheck(dialog, IDC_FILTER_VIDEO, Settings().FilterVideo != 0);
  SetCheck(dialog, IDC_BOB_VIDEO, Settings().BobVideo != 0);
}

void Accept(HWND dialog) {
  // Starts from the current format, so that the fields other than width and height carry over.
  BITMAPINFOHEADER format = DriverState.CaptureFormat;
  const CaptureMode& mode = CaptureModeTable[ModeLine()];
  format.biWidth = static_cast<LONG>(LoWord(mode.Width));
  format.biHeight = static_cast<LONG>(LoWord(mode.Height));
  SetCaptureFormat(&format, kFormatHeaderSize);
  EndDialog(dialog, IDOK);
}

void Cancel(HWND dialog) {
  Settings() = DriverState.FormatDialogBackup;
  // A Bob Video change has already reached the engine, so the restored options must be sent again.
  EngineSetFilters();
  EndDialog(dialog, IDCANCEL);
}

void Default(HWND dialog) {
  Settings().ModeIndex = kDefaultModeIndex;
  Settings().BobVideo = kDefaultBobVideo;
  Settings().FilterVideo = kDefaultFilterVideo;
  SendRefresh(dialog);
}

void ChooseMode(HWND dialog) {
  auto line = SendMessage(GetDlgItem(dialog, IDC_CAPTURE_SIZE), LB_GETCURSEL, 0, 0);
  Settings().ModeIndex = static_cast<LONG>(LoWord(static_cast<DWORD>(line)));
}

void Command(HWND dialog, WPARAM id) {
  switch (static_cast<INT16>(id)) {
    case IDOK:
      Accept(dialog);
      break;
    case IDCANCEL:
      Cancel(dialog);
      break;
    case IDC_DEFAULT:
      Default(dialog);
      break;
    case IDC_CAPTURE_SIZE:
      ChooseMode(dialog);
      break;
    case IDC_FILTER_VIDEO:
      // Flipped rather than read from the check box; the two agree because Refresh set the box
      // from the setting.
      Settings().FilterVideo = Settings().FilterVideo == 0 ? 1 : 0;
      break;
    case IDC_BOB_VIDEO:
      Settings().BobVideo = Settings().BobVideo == 0 ? 1 : 0;
      EngineSetFilters();
      break;
    default:
      break;
  }
}

}  // namespace

BOOL FormatDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case WM_INITDIALOG:
      DriverState.FormatDialogBackup = Settings();
      Refresh(dialog);
      return 1;
    case WM_DLG_REFRESH:
      Refresh(dialog);
      return 1;
    case WM_COMMAND:
      Command(dialog, wParam);
      return 1;
    case WM_DESTROY:
      return 0;
    case WM_ENDSESSION:
      if (wParam != 0) EndDialog(dialog, IDCANCEL);
      return 1;
    case WM_HELP:
    case WM_CONTEXTMENU:
      return 1;
    default:
      return 0;
  }
}
