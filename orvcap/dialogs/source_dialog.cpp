/*
 * Runs the dialog for connector, video standard and picture values, writing each change to
 * DriverState.Source and to the decoder while the dialog is open. Detecting the standard is
 * delayed: StartDetection raises DetectInProgress and sets a timer, and Timer later reads the
 * standard from the decoder. If the dialog goes first, WM_DESTROY waits and finishes the detection
 * itself. DetectInProgress links the two paths, so whichever completes the detection clears it.
 */
#include "dialogs/source_dialog.h"

#include "dialogs/dialog_helpers.h"
#include "dialogs/dialog_ids.h"
#include "dialogs/dialog_messages.h"
#include "state/driver_state.h"
#include "hw/decoder.h"
#include "hw/standard.h"
#include "settings/setting_table.h"
#include "win16/mmsystem/mmsystem.h"
#include "win16/user/user.h"

namespace {

constexpr UINT kDetectTimer = 1;
// Settling time before the standard is read, used both for the timer and for the wait at
// WM_DESTROY.
constexpr UINT kDetectMillis = 2500;
// The range matches a BYTE, so the scroll positions fit the settings without loss.
constexpr INT16 kPictureMin = 0, kPictureMax = 255;
constexpr INT16 kLineStep = 1, kPageStep = 10;
constexpr auto kDefaultContrast = static_cast<BYTE>(kContrastSetting.Default);
constexpr auto kDefaultBrightness = static_cast<BYTE>(kBrightnessSetting.Default);
constexpr auto kDefaultColor = static_cast<BYTE>(kColorSetting.Default);
constexpr char kAutoDetectText[] = "Auto Detect";
constexpr char kDetectingText[] = "Detecting...";

SourceSettings& Settings() { return DriverState.Source; }

// Shows two-way choices from one test each: a connector other than composite appears as S-Video, a
// standard other than PAL as NTSC. It also puts the normal caption back, which is why
// StartDetection follows SendRefresh where both are used; the other order would wipe out
// "Detecting...".
void Refresh(HWND dialog) {
  SetWindowText(GetDlgItem(dialog, IDC_AUTODETECT), kAutoDetectText);
  SetScrollPos(GetDlgItem(dialog, IDC_BRIGHTNESS), SB_CTL, Settings().Brightness, 1);
  SetScrollPos(GetDlgItem(dialog, IDC_CONTRAST), SB_CTL, Settings().Contrast, 1);
  SetScrollPos(GetDlgItem(dialog, IDC_COLOR), SB_CTL, Settings().Color, 1);
  bool composite = Settings().InputConnector == kConnectorComposite;
  SetCheck(dialog, IDC_COMPOSITE, composite);
  SetCheck(dialog, IDC_SVIDEO, !composite);
  bool autoDetect = Settings().AutoDetect != 0;
  SetCheck(dialog, IDC_AUTODETECT, autoDetect);
  // The standard can be picked by hand only while automatic detection is off.
  EnableWindow(GetDlgItem(dialog, IDC_PAL), autoDetect ? 0 : 1);
  EnableWindow(GetDlgItem(dialog, IDC_NTSC), autoDetect ? 0 : 1);
  bool pal = Settings().InputStandard == kStandardPal;
  SetCheck(dialog, IDC_PAL, pal);
  SetCheck(dialog, IDC_NTSC, !pal);
}

void StartDetection(HWND dialog) {
  DriverState.DetectInProgress = 1;
  // Setting a timer that is already running restarts it. Two connector changes 1000 ms apart
  // therefore give one detection, 3500 ms after the first. With no callback given, the timer
  // arrives as WM_TIMER.
  SetTimer(dialog, kDetectTimer, kDetectMillis, kNullFarPtr);
  SetWindowText(GetDlgItem(dialog, IDC_AUTODETECT), kDetectingText);
}

void CompleteDetection() {
  INT16 previous = Settings().InputStandard;
  auto detected = static_cast<INT16>(DecoderDetectStandard());
  Settings().InputStandard = detected;
  // The standard is applied only if it differs from the stored one, so a detection that confirms
  // it does not set up the hardware again.
  if (detected != previous) ApplyVideoStandard(detected);
}

void InitDialog(HWND dialog) {
  // Taken once, before the user can change anything; later refreshes leave it alone, so Cancel can
  // also undo Default.
  DriverState.SourceDialogBackup = Settings();
  // The ranges come before Refresh sets the positions, because a scroll bar clamps a position to
  // its current range.
  SetScrollRange(GetDlgItem(dialog, IDC_BRIGHTNESS), SB_CTL, kPictureMin, kPictureMax, 1);
  SetScrollRange(GetDlgItem(dialog, IDC_CONTRAST), SB_CTL, kPictureMin, kPictureMax, 1);
  SetScrollRange(GetDlgItem(dialog, IDC_COLOR), SB_CTL, kPictureMin, kPictureMax, 1);
  Refresh(dialog);
}

bool SameSettings(const SourceSettings& a, const SourceSettings& b) {
  return a.InputConnector == b.InputConnector && a.InputStandard == b.InputStandard && a.Contrast == b.Contrast &&
         a.Brightness == b.Brightness && a.Color == b.Color && a.AutoDetect == b.AutoDetect;
}

void Cancel(HWND dialog) {
  // With nothing changed, the input is not selected again and no new detection is requested.
  if (!SameSettings(Settings(), DriverState.SourceDialogBackup)) {
    Settings() = DriverState.SourceDialogBackup;
    DecoderSelectInput(Settings().InputConnector);
    // No timer: the detection completes when the dialog is destroyed.
    if (Settings().AutoDetect != 0) DriverState.DetectInProgress = 1;
  }
  EndDialog(dialog, IDCANCEL);
}

// Resets the picture and turns automatic detection on, but keeps the connector. If detection was
// already on, only the picture is sent and no new detection starts.
void Default(HWND dialog) {
  Settings().Contrast = kDefaultContrast;
  Settings().Brightness = kDefaultBrightness;
  Settings().Color = kDefaultColor;
  if (Settings().AutoDetect == 1) {
    SendRefresh(dialog);
    DecoderSetPicture(kDefaultContrast, kDefaultBrightness, kDefaultColor);
    return;
  }
  Settings().AutoDetect = 1;
  SendRefresh(dialog);
  DecoderSelectInput(Settings().InputConnector);
  DecoderSetPicture(kDefaultContrast, kDefaultBrightness, kDefaultColor);
  StartDetection(dialog);
}

void SelectStandard(INT16 standard) {
  if (Settings().InputStandard == standard) return;
  Settings().InputStandard = standard;
  ApplyVideoStandard(standard);
}

void SelectConnector(HWND dialog, INT16 connector) {
  Settings().InputConnector = connector;
  DecoderSelectInput(connector);
  // The new input may carry another standard, so the stored one has to be checked again.
  if (Settings().AutoDetect != 0) StartDetection(dialog);
}

void ToggleAutoDetect(HWND dialog) {
  Settings().AutoDetect = Settings().AutoDetect == 0 ? 1 : 0;
  SendRefresh(dialog);
  // Turning it off stops nothing: a pending detection still completes.
  if (Settings().AutoDetect != 0) StartDetection(dialog);
}

void Command(HWND dialog, WPARAM id) {
  switch (static_cast<INT16>(id)) {
    case IDOK:
      EndDialog(dialog, IDOK);
      break;
    case IDCANCEL:
      Cancel(dialog);
      break;
    case IDC_DEFAULT:
      Default(dialog);
      break;
    case IDC_PAL:
      SelectStandard(kStandardPal);
      break;
    case IDC_NTSC:
      SelectStandard(kStandardNtsc);
      break;
    case IDC_COMPOSITE:
      SelectConnector(dialog, kConnectorComposite);
      break;
    case IDC_SVIDEO:
      SelectConnector(dialog, kConnectorSVideo);
      break;
    case IDC_AUTODETECT:
      ToggleAutoDetect(dialog);
      break;
    default:
      break;
  }
}

void Timer(HWND dialog, WPARAM id) {
  // Windows timers repeat until killed, and one detection is enough.
  KillTimer(dialog, id);
  // Cleared so that WM_DESTROY does not wait and detect a second time.
  DriverState.DetectInProgress = 0;
  CompleteDetection();
  // Brings back the caption and shows the detected standard.
  SendRefresh(dialog);
}

// In the 16-bit message the scroll code is in wParam, the thumb position in the low word of lParam
// and the bar's handle in the high word. The bar is moved first, then the settings are read back
// from the bars.
void HorizontalScroll(HWND dialog, WPARAM code, LPARAM lParam) {
  HWND bar = HiWord(static_cast<DWORD>(lParam));
  INT16 pos = GetScrollPos(bar, SB_CTL);
  switch (code) {
    case SB_LINEUP:
      if (pos > kPictureMin) SetScrollPos(bar, SB_CTL, static_cast<INT16>(pos - kLineStep), 1);
      break;
    case SB_LINEDOWN:
      if (pos < kPictureMax) SetScrollPos(bar, SB_CTL, static_cast<INT16>(pos + kLineStep), 1);
      break;
    case SB_PAGEUP:
      // A page step is made only when it stays inside the range: 11 goes to 1, but 10 stays.
      // Likewise, 244 goes to 254 and 245 stays.
      if (pos > kPageStep) SetScrollPos(bar, SB_CTL, static_cast<INT16>(pos - kPageStep), 1);
      break;
    case SB_PAGEDOWN:
      if (pos < kPictureMax - kPageStep) SetScrollPos(bar, SB_CTL, static_cast<INT16>(pos + kPageStep), 1);
      break;
    case SB_THUMBTRACK:
      SetScrollPos(bar, SB_CTL, static_cast<INT16>(LoWord(static_cast<DWORD>(lParam))), 1);
      break;
    default:
      return;  // SB_THUMBPOSITION and the rest change nothing
  }
  // All three bars are read, whichever one moved; the others still hold the positions that Refresh
  // or earlier scrolling gave them.
  Settings().Contrast = static_cast<BYTE>(GetScrollPos(GetDlgItem(dialog, IDC_CONTRAST), SB_CTL));
  Settings().Brightness = static_cast<BYTE>(GetScrollPos(GetDlgItem(dialog, IDC_BRIGHTNESS), SB_CTL));
  Settings().Color = static_cast<BYTE>(GetScrollPos(GetDlgItem(dialog, IDC_COLOR), SB_CTL));
  DecoderSetPicture(Settings().Contrast, Settings().Brightness, Settings().Color);
}

// A detection still pending when the dialog goes: the decoder is given the full settling time,
// counted from now, under the hourglass, and the standard is detected then.
void FinishPendingDetection() {
  if (DriverState.DetectInProgress == 0) return;
  DWORD start = timeGetTime();
  DriverState.DetectInProgress = 0;
  HCURSOR previous = SetCursor(LoadCursor(0, MAKEINTRESOURCE(IDC_WAIT)));
  // Elapsed time, so that the wait also ends when the millisecond count wraps meanwhile.
  while (timeGetTime() - start < kDetectMillis) {
  }
  SetCursor(previous);
  CompleteDetection();
}

}  // namespace

BOOL SourceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitDialog(dialog);
      return 1;
    case WM_DLG_REFRESH:
      Refresh(dialog);
      return 1;
    case WM_COMMAND:
      Command(dialog, wParam);
      return 1;
    case WM_TIMER:
      Timer(dialog, wParam);
      return 1;
    case WM_HSCROLL:
      HorizontalScroll(dialog, wParam, lParam);
      return 1;
    // Reached however the dialog was closed, OK included, so a pending detection completes before
    // DialogBox returns.
    case WM_DESTROY:
      FinishPendingDetection();
      return 0;
    case WM_ENDSESSION:
      // A nonzero wParam means the session is really ending. The dialog closes without going
      // through Cancel, so the backup is not restored.
      if (wParam != 0) EndDialog(dialog, IDCANCEL);
      return 1;
    case WM_HELP:
    case WM_CONTEXTMENU:
      return 1;
    default:
      return 0;
  }
}
