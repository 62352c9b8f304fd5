// The window table: window objects by handle, and the small helpers about windows.
#include "win16/user/window.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "kernel/platform_parts.h"
#include "user/user_internal.h"
#include "win16/user/dialog_template.h"

namespace win16 {
namespace {

// Handles are even numbers from kFirstHandle on, as 16-bit window handles are; a freed handle is
// not given out again before the numbers wrap.
constexpr HWND kFirstHandle = 0x0100;
constexpr HWND kHandleStep = 2;

struct Table {
  std::map<HWND, std::unique_ptr<Window>> windows;
  HWND next = kFirstHandle;
};

// Built on first use, so it does not depend on the order in which static objects of different
// files are initialised.
Table& table() {
  static Table t;
  return t;
}

}  // namespace

namespace detail {

Window& CreateWindowObject() {
  Table& t = table();
  // Once the numbers have wrapped below kFirstHandle the search restarts there, and handles still
  // in use are stepped over.
  while (t.next < kFirstHandle || t.windows.contains(t.next)) {
    t.next = t.next < kFirstHandle ? kFirstHandle : static_cast<HWND>(t.next + kHandleStep);
  }
  auto window = std::make_unique<Window>();
  window->handle = t.next;
  t.next = static_cast<HWND>(t.next + kHandleStep);
  // Taken before the move. The map owns the window through a pointer, so this reference stays
  // valid while other windows come and go, until this one is destroyed.
  Window& ref = *window;
  t.windows.emplace(ref.handle, std::move(window));
  return ref;
}

// An unknown handle is ignored. Pointers and references to the window are dead afterwards, so code
// that may outlive it should keep the handle and look it up again.
void DestroyWindowObject(HWND handle) { table().windows.erase(handle); }

void ResetWindowTable() {
  Table& t = table();
  t.windows.clear();
  t.next = kFirstHandle;
}

}  // namespace detail

Window* FindWindow(HWND handle) {
  auto& windows = table().windows;
  auto it = windows.find(handle);
  return it == windows.end() ? nullptr : it->second.get();
}

// In ascending order of handle, since the map is sorted by it.
std::vector<HWND> Dialogs() {
  std::vector<HWND> dialogs;
  for (const auto& [handle, window] : table().windows) {
    if (window->kind == WindowKind::Dialog) dialogs.push_back(handle);
  }
  return dialogs;
}

// Searches direct children only. If several share an id, the first in the child list wins, and
// handles no longer in the table are skipped.
Window* FindControl(HWND dialog, WORD id) {
  Window* d = FindWindow(dialog);
  if (d == nullptr) return nullptr;
  for (HWND child : d->children) {
    Window* c = FindWindow(child);
    if (c != nullptr && c->id == id) return c;
  }
  return nullptr;
}

// The style matters for buttons alone, whose one class covers push buttons, check boxes, radio
// buttons and group boxes. Classes without a case, such as edit and combo boxes, give Other.
WindowKind ControlKind(WORD atom, DWORD style) {
  switch (atom) {
    case kButtonAtom:
      switch (style & BS_TYPEMASK) {
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON:
          return WindowKind::PushButton;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
          return WindowKind::CheckBox;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
          return WindowKind::RadioButton;
        case BS_GROUPBOX:
          return WindowKind::GroupBox;
        default:
          return WindowKind::Other;
      }
    case kStaticAtom:
      return WindowKind::Static;
    case kScrollBarAtom:
      return WindowKind::ScrollBar;
    case kListBoxAtom:
      return WindowKind::ListBox;
    default:
      return WindowKind::Other;
  }
}

std::string PlainText(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Skipping the marker and then adding whatever follows also turns "&&" into "&": "Save &As &&
    // E&xit" becomes "Save As & Exit". An "&" at the very end stays.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    plain += text[i];
  }
  return plain;
}

// Returns the upper-case letter after the first single "&", or 0 if there is none.
char Mnemonic(const std::string& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
    // Steps over the second half of "&&", so that it is not taken for a marker: "A&&B&c" gives
    // 'C', not 'B'.
    ++i;
  }
  return 0;
}

int VisibleLines(const Window& list) {
  constexpr int kBorder = 2;
  // The border takes 2 pixels at the top and 2 at the bottom: a height of 100 leaves 96, which is
  // 6 lines at a base height of 16.
  int inner = list.rect.height - ((list.style & WS_BORDER) ? 2 * kBorder : 0);
  // Both lower bounds are needed: the inner one prevents a division by zero, the outer one gives
  // even a tiny list one line.
  return std::max(1, inner / std::max(1, list.baseUnits.y));
}

// A horizontal unit is a quarter of the base width, a vertical unit an eighth of the base height.
PixelRect DialogUnitsToPixels(const UnitRect& units, BaseUnits base) {
  // MulDiv: the product divided and rounded half away from zero.
  auto scale = [](int value, int factor, int divisor) {
    int product = value * factor;
    // Negative products are rounded on their magnitude, as integer division truncates toward zero:
    // 7 units at base 6 make 42 / 4 = 10.5, so 11, and -7 units make -11.
    return product >= 0 ? (product + divisor / 2) / divisor : -((-product + divisor / 2) / divisor);
  };
  return {scale(units.x, base.x, 4), scale(units.y, base.y, 8), scale(units.cx, base.x, 4), scale(units.cy, base.y, 8)};
}

}  // namespace win16
