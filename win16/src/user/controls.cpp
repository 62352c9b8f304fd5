// The predefined control classes (buttons, list boxes, scroll bars, statics) and the window
// functions the module calls on them.
#include "win16/user/user.h"

#include <algorithm>

#include "user/user_internal.h"
#include "win16/kernel/memory.h"
#include "win16/kernel/trace.h"

namespace win16::detail {
namespace {

// ButtonMessage serves push buttons and group boxes too; they fail this test, so BM_GETCHECK gives
// 0 for them and BM_SETCHECK changes nothing.
bool HasCheckState(const Window& w) { return w.kind == WindowKind::CheckBox || w.kind == WindowKind::RadioButton; }

// A zero-terminated text at a far pointer, within its segment.
bool ReadFarText(LPARAM pointer, std::string& text) {
  std::span<std::uint8_t> rest = ResolveRest(static_cast<FARPTR>(pointer));
  auto end = std::find(rest.begin(), rest.end(), std::uint8_t{0});
  // An empty range and a range with no zero byte both fail, and `text` then keeps what it held.
  if (rest.empty() || end == rest.end()) return false;
  text.assign(rest.begin(), end);
  return true;
}

// Keeps the selected line of a list box in view.
void ShowSelection(Window& list) {
  if (list.selection < 0 || list.rect.height <= 0) return;
  int visible = VisibleLines(list);
  if (list.selection < list.topLine) list.topLine = list.selection;
  if (list.selection >= list.topLine + visible) list.topLine = list.selection - visible + 1;
}

LRESULT ButtonMessage(Window& w, UINT message, WPARAM wParam) {
  switch (message) {
    case BM_GETCHECK:
      return HasCheckState(w) ? w.check : 0;
    case BM_SETCHECK:
      // The renderer hears only of a real change. Setting one radio button here does not clear the
      // others of its group; only a click on an automatic one does that.
      if (HasCheckState(w) && w.check != wParam) {
        w.check = wParam;
        Changed(w);
      }
      return 0;
    default:
      return 0;
  }
}

LRESULT ListBoxMessage(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case LB_ADDSTRING: {
      std::string text;
      if (!ReadFarText(lParam, text)) return LB_ERR;
      auto at = w.lines.end();
      // In a sorted list, a text equal to lines already there goes after them; an unsorted list
      // takes it at the end.
      if (w.style & LBS_SORT) at = std::upper_bound(w.lines.begin(), w.lines.end(), text);
      // The index is worked out before the insertion, which makes the iterator `at` invalid.
      auto index = static_cast<LRESULT>(at - w.lines.begin());
      w.lines.insert(at, std::move(text));
      if ((w.style & LBS_SORT) && w.selection >= index) ++w.selection;
      Changed(w);
      return index;
    }
    case LB_RESETCONTENT:
      w.lines.clear();
      w.selection = -1;
      w.topLine = 0;
      Changed(w);
      return 0;
    case LB_SETCURSEL: {
      // Read as a signed number, so 0xFFFF is -1. That clears the selection, and the answer is
      // LB_ERR, the same as for an index past the end.
      auto index = static_cast<INT16>(wParam);
      bool valid = index >= 0 && index < static_cast<int>(w.lines.size());
      w.selection = valid ? index : -1;
      // With the selection cleared this returns at once, so the list keeps its scroll position.
      ShowSelection(w);
      Changed(w);
      return valid ? index : LB_ERR;
    }
    case LB_GETCURSEL:
      return w.selection;
    case LB_GETCOUNT:
      return static_cast<LRESULT>(w.lines.size());
    case LB_GETTEXT: {
      auto index = static_cast<INT16>(wParam);
      if (index < 0 || index >= static_cast<int>(w.lines.size())) return LB_ERR;
      const std::string& line = w.lines[static_cast<std::size_t>(index)];
      // The room for the text and its zero is resolved as one piece before a byte is written, so a
      // failure leaves the caller's memory alone. "abc" needs 4 bytes, and the answer is 3, the
      // length without the zero.
      std::uint8_t* out = Resolve(static_cast<FARPTR>(lParam), static_cast<DWORD>(line.size() + 1));
      if (out == nullptr) return LB_ERR;
      std::copy(line.begin(), line.end(), out);
      out[line.size()] = 0;
      return static_cast<LRESULT>(line.size());
    }
    default:
      return 0;
  }
}

// Gives a window only for SB_CTL on a scroll-bar control. For the other bar codes, and for other
// kinds of window, the scroll functions get nullptr and change nothing.
Window* ScrollBarOf(HWND window, INT16 bar) {
  Window* w = FindWindow(window);
  if (w == nullptr || bar != SB_CTL || w->kind != WindowKind::ScrollBar) return nullptr;
  return w;
}

}  // namespace

// With no renderer installed this does nothing, so the state of the controls is kept in the same
// way without a display.
void Changed(const Window& window) {
  if (Renderer* r = InstalledRenderer()) r->WindowChanged(window.handle);
}

LRESULT ControlMessage(Window& control, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (control.kind) {
    case WindowKind::PushButton:
    case WindowKind::CheckBox:
    case WindowKind::RadioButton:
    case WindowKind::GroupBox:
      return ButtonMessage(control, message, wParam);
    case WindowKind::ListBox:
      return ListBoxMessage(control, message, wParam, lParam);
    default:
      return 0;
  }
}

}  // namespace win16::detail

using namespace win16;

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = FindWindow(window);
  LRESULT result = 0;
  // The line is built only where it is finished. For a dialog that is before the procedure runs,
  // so whatever the procedure traces comes after it; for a control it is after the message, once
  // the result is known.
  auto line = [&] {
    return std::move(TraceLine("SendMessage")
                         .Arg("window", window)
                         .Arg("message", message)
                         .Arg("name", detail::MessageName(message))
                         .Arg("wParam", wParam)
                         .Arg("lParam", lParam));
  };
  if (w != nullptr && w->kind == WindowKind::Dialog) {
    line().Result("to the dialog procedure");
    return detail::CallDialogProc(window, message, wParam, lParam);
  }
  if (w != nullptr) result = detail::ControlMessage(*w, message, wParam, lParam);
  line().Result(result);
  return result;
}

// The answer tells whether the window was disabled before the call, and is 0 for an unknown
// handle. `enabled` and the WS_DISABLED bit hold the same fact and have to change together.
BOOL EnableWindow(HWND window, BOOL enable) {
  Window* w = FindWindow(window);
  BOOL wasDisabled = 0;
  if (w != nullptr) {
    wasDisabled = w->enabled ? 0 : 1;
    bool now = enable != 0;
    if (w->enabled != now) {
      w->enabled = now;
      if (now)
        w->style &= ~WS_DISABLED;
      else
        w->style |= WS_DISABLED;
      detail::Changed(*w);
    }
  }
  TraceLine("EnableWindow").Arg("window", window).Arg("enable", enable).Result(wasDisabled);
  return wasDisabled;
}

void SetWindowText(HWND window, const char* text) {
  Window* w = FindWindow(window);
  // A null pointer counts as an empty text, since a std::string cannot be built from null.
  std::string value = text != nullptr ? text : "";
  if (w != nullptr && w->text != value) {
    w->text = value;
    detail::Changed(*w);
  }
  TraceLine("SetWindowText").Arg("window", window).Arg("text", value).Result(w != nullptr ? 1 : 0);
}

void SetScrollRange(HWND window, INT16 bar, INT16 minPos, INT16 maxPos, BOOL redraw) {
  Window* w = detail::ScrollBarOf(window, bar);
  if (w != nullptr) {
    // The ends may come in either order: 10 and 0 give the range 0 to 10. They are sorted first
    // because std::clamp needs its low bound no greater than its high one; a position of 50 in a
    // new range of 0 to 20 becomes 20.
    w->scrollMin = std::min(minPos, maxPos);
    w->scrollMax = std::max(minPos, maxPos);
    w->scrollPos = std::clamp(w->scrollPos, w->scrollMin, w->scrollMax);
    detail::Changed(*w);
  }
  TraceLine("SetScrollRange")
      .Arg("window", window)
      .Arg("bar", bar)
      .Arg("min", minPos)
      .Arg("max", maxPos)
      .Arg("redraw", redraw)
      .Result(w != nullptr ? 1 : 0);
}

INT16 SetScrollPos(HWND window, INT16 bar, INT16 pos, BOOL redraw) {
  Window* w = detail::ScrollBarOf(window, bar);
  INT16 previous = 0;
  if (w != nullptr) {
    previous = w->scrollPos;
    w->scrollPos = std::clamp(pos, w->scrollMin, w->scrollMax);
    // Compared after clamping, so a request beyond the end of the range, made while the bar
    // already stands there, causes no redraw.
    if (w->scrollPos != previous) detail::Changed(*w);
  }
  TraceLine("SetScrollPos")
      .Arg("window", window)
      .Arg("bar", bar)
      .Arg("pos", pos)
      .Arg("redraw", redraw)
      .Result(previous);
  return previous;
}

INT16 GetScrollPos(HWND window, INT16 bar) {
  Window* w = detail::ScrollBarOf(window, bar);
  // The 0 given for a window that is not a scroll bar looks the same as a real position of 0.
  INT16 pos = w != nullptr ? w->scrollPos : 0;
  TraceLine("GetScrollPos").Arg("window", window).Arg("bar", bar).Result(pos);
  return pos;
}
