// Window objects of the dialog manager, as hosts (renderers, input drivers, tools and tests) see
// them. Windows live on the thread that runs the modal loop; hosts read them from that thread
// (inside an input driver's or renderer's call) or while no loop runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win16/kernel/types.h"
#include "win16/user/user.h"

namespace win16 {

enum class WindowKind { Dialog, PushButton, CheckBox, RadioButton, GroupBox, Static, ScrollBar, ListBox, Other };

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// A position and size in dialog units, as a template gives them.
struct UnitRect {
  int x = 0, y = 0, cx = 0, cy = 0;
};

// Pixels per dialog unit come from the dialog's font: x units are a quarter of its average
// character width, y units an eighth of its height.
struct BaseUnits {
  int x = 6;
  int y = 13;
};

struct Window {
  HWND handle = 0;
  HWND parent = 0;  // the dialog of a control; the owner of a dialog
  WindowKind kind = WindowKind::Other;
  WORD classAtom = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  WORD id = 0;
  std::string text;
  std::string templateText;  // the text the template gave it, whatever it reads now
  UnitRect units;            // the template's position and size
  PixelRect rect;            // controls: in the dialog's client area; a dialog: its client area on the screen
  bool enabled = true;

  // Buttons: BM_SETCHECK state.
  WORD check = 0;
  // Scroll bars.
  INT16 scrollMin = 0, scrollMax = 0, scrollPos = 0;
  // List boxes.
  std::vector<std::string> lines;
  int selection = -1;
  int topLine = 0;

  // Dialogs.
  DLGPROC proc = nullptr;
  HINSTANCE instance = 0;
  std::vector<HWND> children;  // in template order (tab and z order)
  HWND focus = 0;
  std::string faceName;
  WORD pointSize = 0;
  BaseUnits baseUnits;
  bool ended = false;
  INT16 result = 0;
  bool shown = false;  // WM_INITDIALOG has run and the dialog is on the screen
};

// The window with this handle, or nullptr.
Window* FindWindow(HWND handle);
// Every dialog that exists, oldest first.
std::vector<HWND> Dialogs();
// The control of `dialog` whose id is `id`, or nullptr.
Window* FindControl(HWND dialog, WORD id);

// The kind of a control of the class `atom` (a predefined class's atom) with this style.
WindowKind ControlKind(WORD atom, DWORD style);

// The control's text without mnemonic marks ("&OK" gives "OK"; "&&" gives "&").
std::string PlainText(const std::string& text);
// The mnemonic character of a text (upper case), or 0.
char Mnemonic(const std::string& text);

// Converts a rectangle in dialog units to pixels with the base units (rounding as the platform
// does: value x base / 4 horizontally, / 8 vertically, to the nearest pixel).
PixelRect DialogUnitsToPixels(const UnitRect& units, BaseUnits base);

// The lines a list box shows at once: its height inside the border (two pixels on each side with
// WS_BORDER) over the line height, which is the font's cell height.
int VisibleLines(const Window& list);

// The cursor shown now (SetCursor), and whether it is the hourglass.
HCURSOR CurrentCursor();
bool IsWaitCursor(HCURSOR cursor);

// The pending timers: window, id, elapse and the platform-clock time (µs) when each is due.
struct TimerInfo {
  HWND window = 0;
  UINT id = 0;
  UINT elapse = 0;
  std::uint64_t dueMicros = 0;
};
std::vector<TimerInfo> Timers();

}  // namespace win16
