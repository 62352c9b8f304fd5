/*
 * Reads and changes the video source controls by working the driver's own dialog. RunDriverDialog
 * gives a callback the dialog window and a scripted desktop; the callback looks at the controls
 * and adds its clicks and scrolls with desktop.Then. Reading ends with Cancel and changing ends
 * with OK, so a callback must finish its script with one of them.
 */
#include "client/source_controls.h"

#include <string>

#include "client/capture_session.h"
#include "client/driver_tables.h"
#include "win16/host/headless.h"
#include "win16/user/user.h"

namespace client {
namespace {

// Any nonzero state counts as checked, including the indeterminate state of a three-state box.
bool Checked(HWND dialog, INT16 id) { return SendMessage(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) != 0; }

// SB_CTL says that the handle is itself a scroll bar, not a window that has one.
int ScrollPosition(HWND dialog, INT16 id) { return GetScrollPos(GetDlgItem(dialog, id), SB_CTL); }

std::string Id(INT16 id) { return std::to_string(id); }

// Meant for the three scroll bar controls only: the default also takes in Connector and Standard,
// which callers must handle apart.
INT16 ScrollBarOf(SourceControl control) {
  switch (control) {
    case SourceControl::Brightness:
      return IDC_BRIGHTNESS;
    case SourceControl::Contrast:
      return IDC_CONTRAST;
    default:
      return IDC_COLOR;
  }
}

// The clicks that choose `standard` in the dialog as it stands. Auto Detect detects when it is
// switched on: already on, it is switched off and on again, so that the standard follows the
// signal now on the input.
void ChooseStandard(HWND dialog, win16::HeadlessDesktop& desktop, StandardChoice standard) {
  using win16::ScriptAction;
  const bool autoOn = Checked(dialog, IDC_AUTODETECT);
  if (standard == StandardChoice::Auto) {
    if (autoOn) desktop.Then(ScriptAction::Click(Id(IDC_AUTODETECT)));
    desktop.Then(ScriptAction::Click(Id(IDC_AUTODETECT)));
    return;
  }
  // A click toggles the box, so a fixed standard takes one only when Auto Detect is on.
  if (autoOn) desktop.Then(ScriptAction::Click(Id(IDC_AUTODETECT)));
  desktop.Then(ScriptAction::Click(Id(standard == StandardChoice::Pal ? IDC_PAL : IDC_NTSC)));
}

}  // namespace

host::Expected<SourceControls> ReadSourceControls(vfw::Channel& externalIn) {
  SourceControls controls;
  host::Status read = RunDriverDialog(externalIn, [&](HWND dialog, win16::HeadlessDesktop& desktop) {
    controls.brightness = ScrollPosition(dialog, IDC_BRIGHTNESS);
    controls.contrast = ScrollPosition(dialog, IDC_CONTRAST);
    controls.color = ScrollPosition(dialog, IDC_COLOR);
    controls.connector = Checked(dialog, IDC_COMPOSITE) ? kCompositeConnector : kSVideoConnector;
    // Auto Detect decides first: while it is checked, the PAL and NTSC buttons are not consulted.
    controls.standard = Checked(dialog, IDC_AUTODETECT) ? StandardChoice::Auto
                        : Checked(dialog, IDC_PAL)      ? StandardChoice::Pal
                                                        : StandardChoice::Ntsc;
    // Nothing changed: Cancel touches no setting and no hardware.
    desktop.Then(win16::ScriptAction::Click(Id(IDCANCEL)));
  });
  if (!read) return read.error();
  return controls;
}

host::Status ChangeSourceControls(vfw::Channel& externalIn, std::span<const SourceChange> changes) {
  return RunDriverDialog(externalIn, [&](HWND dialog, win16::HeadlessDesktop& desktop) {
    using win16::ScriptAction;
    // The changes go into one dialog in the order given, under a single OK. An empty list still
    // opens the dialog and confirms it.
    for (const SourceChange& change : changes) {
      switch (change.control) {
        case SourceControl::Brightness:
        case SourceControl::Contrast:
        case SourceControl::Color:
          // The position travels as a 16-bit scroll parameter, so the value must fit INT16.
          desktop.Then(
              ScriptAction::Scroll(Id(ScrollBarOf(change.control)), SB_THUMBTRACK, static_cast<INT16>(change.value)));
          break;
        case SourceControl::Connector: {
          const INT16 id = change.value == kCompositeConnector ? IDC_COMPOSITE : IDC_SVIDEO;
          // The input already selected gets no click.
          if (!Checked(dialog, id)) desktop.Then(ScriptAction::Click(Id(id)));
          break;
        }
        case SourceControl::Standard:
          // For this control the value is a StandardChoice carried as an integer.
          ChooseStandard(dialog, desktop, static_cast<StandardChoice>(change.value));
          break;
      }
    }
    desktop.Then(ScriptAction::Click(Id(IDOK)));
  });
}

host::Status ChangeSourceControl(vfw::Channel& externalIn, SourceControl control, int value) {
  const SourceChange change{control, value};
  return ChangeSourceControls(externalIn, std::span(&change, 1));
}

}  // namespace client
