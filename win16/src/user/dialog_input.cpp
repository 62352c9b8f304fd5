// What the dialog manager and the controls' classes make of user input: clicks on buttons and
// list lines, scroll-bar actions, and the dialog keys (Enter, Esc, Tab, arrows, Space, mnemonics).
#include "user/user_internal.h"

#include <algorithm>
#include <cctype>

#include "win16/user/user.h"

namespace win16::detail {
namespace {

// Accepts nullptr, so the result of FindWindow can be passed straight in. Only the control's own
// state counts, not that of its dialog.
bool Usable(const Window* w) { return w != nullptr && w->enabled && (w->style & WS_VISIBLE); }

void Notify(const Window& control, WORD code) {
  // wParam carries the control's id; lParam has its handle in the low word and the notification
  // code in the high word. The procedure runs inside this call and may end the dialog.
  CallDialogProc(control.parent, WM_COMMAND, control.id, static_cast<LPARAM>(MakeLong(control.handle, code)));
}

// The controls of the group that `control` belongs to: from the control with WS_GROUP at or
// before it up to the next one with WS_GROUP.
std::vector<Window*> GroupOf(const Window& dialog, HWND control) {
  // A WS_GROUP control closes the group before it. With A (WS_GROUP), B, C (WS_GROUP), D, asking
  // for D drops {A, B} on reaching C and gives {C, D}. A handle that is not among the children
  // gives the last group, so callers that care must look for it in the result.
  std::vector<Window*> group;
  for (HWND child : dialog.children) {
    Window* c = FindWindow(child);
    if (c == nullptr) continue;
    if ((c->style & WS_GROUP) && !group.empty()) {
      if (std::any_of(group.begin(), group.end(), [&](Window* g) { return g->handle == control; })) break;
      group.clear();
    }
    group.push_back(c);
  }
  return group;
}

// Leaves `radio` as the one checked radio button of its group. Other kinds of control in the group
// are passed over, and only buttons whose state changes are redrawn.
void CheckRadio(Window& dialog, Window& radio) {
  for (Window* other : GroupOf(dialog, radio.handle)) {
    if (other->kind != WindowKind::RadioButton) continue;
    WORD state = other == &radio ? 1 : 0;
    if (other->check != state) {
      other->check = state;
      Changed(*other);
    }
  }
}

void ClickControl(Window& dialog, Window& control) {
  if (!Usable(&control)) return;
  DWORD type = control.style & BS_TYPEMASK;
  switch (control.kind) {
    case WindowKind::PushButton:
      // The focus moves before the notification, so the dialog already has its new focus when the
      // procedure runs.
      SetFocusControl(dialog, control.handle);
      Notify(control, BN_CLICKED);
      break;
    case WindowKind::CheckBox:
      SetFocusControl(dialog, control.handle);
      // Only the automatic styles change their own mark; with the others the procedure has to set
      // it. Three-state boxes go 0, 1, 2 and back to 0.
      if (type == BS_AUTOCHECKBOX) control.check = control.check ? 0 : 1;
      if (type == BS_AUTO3STATE) control.check = static_cast<WORD>((control.check + 1) % 3);
      Changed(control);
      // Sent last, so a procedure that asks for BM_GETCHECK gets the state after the click.
      Notify(control, BN_CLICKED);
      break;
    case WindowKind::RadioButton:
      SetFocusControl(dialog, control.handle);
      if (type == BS_AUTORADIOBUTTON) CheckRadio(dialog, control);
      Notify(control, BN_CLICKED);
      break;
    default:
      break;  // group boxes, statics, scroll bars and list boxes do nothing on a plain click
  }
}

void Scroll(Window& bar, WORD code, INT16 position) {
  if (!Usable(&bar) || bar.kind != WindowKind::ScrollBar) return;
  // Only the two thumb codes carry a position; the rest send 0. In a range of 0 to 100, a thumb
  // dragged to 130 is reported as 100.
  bool thumb = code == SB_THUMBTRACK || code == SB_THUMBPOSITION;
  // A scroll bar reports only positions within its range; it does not move itself.
  INT16 pos = thumb ? std::clamp(position, bar.scrollMin, bar.scrollMax) : INT16{0};
  UINT message = (bar.style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  // The position goes in the low word of lParam and the bar's handle in the high word. The
  // procedure has to call SetScrollPos if the bar is to move.
  CallDialogProc(bar.parent, message, code, static_cast<LPARAM>(MakeLong(static_cast<WORD>(pos), bar.handle)));
}

void ChooseLine(Window& dialog, Window& list, int line, bool doubleClick) {
  if (!Usable(&list) || list.kind != WindowKind::ListBox) return;
  // A choice outside the lines, such as below the last one, leaves both selection and focus alone.
  if (line < 0 || line >= static_cast<int>(list.lines.size())) return;
  SetFocusControl(dialog, list.handle);
  // Goes through the message so that the line is also scrolled into view and the list redrawn.
  ControlMessage(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
  // Without LBS_NOTIFY the selection changes silently. With it, LBN_SELCHANGE is sent even when
  // the same line is chosen again, and a double click sends LBN_DBLCLK after it.
  if (list.style & LBS_NOTIFY) {
    Notify(list, LBN_SELCHANGE);
    Window* still = FindWindow(list.handle);
    if (doubleClick && still != nullptr) Notify(*still, LBN_DBLCLK);
  }
}

// The list box scrolls itself; the dialog is not told.
void ScrollListTo(Window& list, int top) {
  int visible = VisibleLines(list);
  // The last page stays full: 10 lines with 4 visible allow a top of at most 6, so a request for 8
  // gives 6. A list shorter than its box stays at 0.
  int maxTop = std::max(0, static_cast<int>(list.lines.size()) - visible);
  int clamped = std::clamp(top, 0, maxTop);
  if (clamped != list.topLine) {
    list.topLine = clamped;
    Changed(list);
  }
}

HWND NextTabStop(const Window& dialog, HWND from, bool backwards) {
  std::vector<HWND> stops;
  for (HWND child : dialog.children) {
    const Window* c = FindWindow(child);
    if (Usable(c) && (c->style & WS_TABSTOP)) stops.push_back(child);
  }
  if (stops.empty()) return 0;
  auto it = std::find(stops.begin(), stops.end(), from);
  // With no focus yet, or a focus on a control that is not a tab stop, Tab starts from the first
  // stop and Shift+Tab from the last.
  if (it == stops.end()) return backwards ? stops.back() : stops.front();
  std::size_t index = static_cast<std::size_t>(it - stops.begin());
  std::size_t n = stops.size();
  // Adding n before taking one away keeps the unsigned index from wrapping below zero: with 3
  // stops, going back from 0 gives (0 + 3 - 1) % 3 = 2.
  return stops[backwards ? (index + n - 1) % n : (index + 1) % n];
}

Window* NextInGroup(const Window& dialog, HWND from, bool backwards) {
  std::vector<Window*> group;
  for (Window* c : GroupOf(dialog, from)) {
    // The starting control stays in even when it is disabled or hidden, since the search needs its
    // place in the group.
    if (Usable(c) || c->handle == from) group.push_back(c);
  }
  auto it = std::find_if(group.begin(), group.end(), [&](Window* c) { return c->handle == from; });
  if (it == group.end() || group.size() < 2) return nullptr;
  std::size_t index = static_cast<std::size_t>(it - group.begin());
  std::size_t n = group.size();
  // Stops one short of a full round, so the starting control is never given back; nullptr means
  // that there is nowhere else to go.
  for (std::size_t step = 1; step < n; ++step) {
    Window* c = group[backwards ? (index + n - step) % n : (index + step) % n];
    if (Usable(c) && c->kind != WindowKind::GroupBox && c->kind != WindowKind::Static) return c;
  }
  return nullptr;
}

// The push button that Enter presses: the focused push button, else the default push button.
Window* DefaultButton(const Window& dialog) {
  Window* focus = FindWindow(dialog.focus);
  // A disabled button can be given back from here or from the search below; the caller tests that,
  // so Enter does nothing instead of pressing some other button.
  if (focus != nullptr && focus->kind == WindowKind::PushButton) return focus;
  for (HWND child : dialog.children) {
    Window* c = FindWindow(child);
    if (c != nullptr && c->kind == WindowKind::PushButton && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return c;
  }
  return nullptr;
}

void ListKey(Window& dialog, Window& list, WORD key) {
  int count = static_cast<int>(list.lines.size());
  // With no lines, count - 1 would be -1 and there would be nothing to choose.
  if (count == 0) return;
  int page = VisibleLines(list);
  int line = list.selection;
  switch (key) {
    case VK_UP:
      line = std::max(0, line - 1);
      break;
    case VK_DOWN:
      line = std::min(count - 1, line + 1);
      break;
    case VK_PRIOR:
      line = std::max(0, line - page);
      break;
    case VK_NEXT:
      line = std::min(count - 1, line + page);
      break;
    case VK_HOME:
      line = 0;
      break;
    case VK_END:
      line = count - 1;
      break;
    default:
      return;
  }
  // Keys choose a line just as the mouse does, so the procedure is notified for them too, even at
  // either end of the list where the line stays the same.
  ChooseLine(dialog, list, line, false);
}

void ScrollKey(Window& bar, WORD key) {
  WORD code = SB_ENDSCROLL;
  switch (key) {
    case VK_LEFT:
    case VK_UP:
      code = SB_LINEUP;
      break;
    case VK_RIGHT:
    case VK_DOWN:
      code = SB_LINEDOWN;
      break;
    case VK_PRIOR:
      code = SB_PAGEUP;
      break;
    case VK_NEXT:
      code = SB_PAGEDOWN;
      break;
    case VK_HOME:
      code = SB_TOP;
      break;
    case VK_END:
      code = SB_BOTTOM;
      break;
    default:
      return;
  }
  // Kept because the procedure runs during the first Scroll and may remove the bar; the closing
  // SB_ENDSCROLL goes out only if the handle still finds it.
  HWND handle = bar.handle;
  Scroll(bar, code, 0);
  if (Window* still = FindWindow(handle)) Scroll(*still, SB_ENDSCROLL, 0);
}

void Mnemonic(Window& dialog, char letter) {
  // The cast matters: std::toupper is undefined for negative values, which a plain char above 0x7F
  // may have.
  char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (std::size_t i = 0; i < dialog.children.size(); ++i) {
    Window* c = FindWindow(dialog.children[i]);
    // The qualified name reaches the function that finds the mnemonic in a text; unqualified, it
    // would mean this function. The first control that matches ends the search, even if it is
    // disabled and ignores the click.
    if (c == nullptr || win16::Mnemonic(c->text) != wanted) continue;
    if (c->kind == WindowKind::Static || c->kind == WindowKind::GroupBox) {
      // A label gives the focus to the control after it.
      for (std::size_t k = i + 1; k < dialog.children.size(); ++k) {
        Window* next = FindWindow(dialog.children[k]);
        if (Usable(next) && next->kind != WindowKind::Static && next->kind != WindowKind::GroupBox) {
          SetFocusControl(dialog, next->handle);
          break;
        }
      }
      return;
    }
    ClickControl(dialog, *c);
    return;
  }
}

// Declared ahead because SystemKey calls it, while its definition comes after Key.
void Close(Window& dialog);

// The keys the system menu answers with Alt held: Alt+F4 closes the dialog as its close box does;
// Alt+Space would open the system menu, which dialogs here do not draw, so it does nothing (and
// never presses the focused button). True when the key was one of them.
bool SystemKey(Window& dialog, WORD key) {
  if (key == VK_F4) {
    Close(dialog);
    return true;
  }
  return key == VK_SPACE;
}

void Key(Window& dialog, const InputEvent& event) {
  HWND handle = dialog.handle;
  Window* focus = FindWindow(dialog.focus);
  // Comes before the switch, where VK_SPACE would otherwise click the focused control with Alt
  // held.
  if (event.alt && SystemKey(dialog, event.key)) return;
  switch (event.key) {
    case VK_TAB:
      // In a dialog without tab stops NextTabStop gives 0, which SetFocusControl ignores.
      SetFocusControl(dialog, NextTabStop(dialog, dialog.focus, event.shift));
      return;
    case VK_RETURN: {
      Window* button = DefaultButton(dialog);
      if (button == nullptr) {
        // With no button to press, Enter still sends IDOK, with 0 in lParam as no control stands
        // behind it. When there is a button it is only notified, and the focus stays where it was.
        CallDialogProc(handle, WM_COMMAND, static_cast<WPARAM>(IDOK), 0);
      } else if (Usable(button)) {
        Notify(*button, BN_CLICKED);
      }
      return;
    }
    case VK_ESCAPE: {
      Window* cancel = FindControl(handle, static_cast<WORD>(IDCANCEL));
      // A disabled Cancel button blocks Esc. With no Cancel button, IDCANCEL is still sent, with 0
      // for the handle.
      if (cancel != nullptr && !cancel->enabled) return;
      CallDialogProc(handle, WM_COMMAND, static_cast<WPARAM>(IDCANCEL),
                     static_cast<LPARAM>(MakeLong(cancel != nullptr ? cancel->handle : 0, BN_CLICKED)));
      return;
    }
    case VK_SPACE:
      if (focus != nullptr) ClickControl(dialog, *focus);
      return;
    default:
      break;
  }
  // The key codes of letters and digits are their ASCII values, letters in upper case, so they can
  // be passed on as characters.
  bool letter = (event.key >= 'A' && event.key <= 'Z') || (event.key >= '0' && event.key <= '9');
  // Mnemonics work without Alt as well, except while a list box has the focus.
  if (letter && (event.alt || focus == nullptr || focus->kind != WindowKind::ListBox)) {
    Mnemonic(dialog, static_cast<char>(event.key));
    return;
  }
  if (event.alt) return;
  if (focus == nullptr) return;
  if (focus->kind == WindowKind::ListBox) {
    ListKey(dialog, *focus, event.key);
    return;
  }
  if (focus->kind == WindowKind::ScrollBar) {
    ScrollKey(*focus, event.key);
    return;
  }
  bool backwards = event.key == VK_UP || event.key == VK_LEFT;
  if (!backwards && event.key != VK_DOWN && event.key != VK_RIGHT) return;
  Window* next = NextInGroup(dialog, focus->handle, backwards);
  if (next == nullptr) return;
  SetFocusControl(dialog, next->handle);
  // Moving with the arrows onto an automatic radio button also checks it and notifies the
  // procedure; other controls only get the focus.
  if (next->kind == WindowKind::RadioButton && (next->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
    ClickControl(dialog, *next);
  }
}

// WM_CLOSE, and what the dialog class does when the procedure leaves it: Cancel, unless a Cancel
// button exists and is disabled.
void Close(Window& dialog) {
  HWND handle = dialog.handle;
  // A nonzero answer means that the procedure has dealt with WM_CLOSE itself, so no Cancel
  // follows.
  if (CallDialogProc(handle, WM_CLOSE, 0, 0) != 0) return;
  Window* cancel = FindControl(handle, static_cast<WORD>(IDCANCEL));
  if (cancel != nullptr && !cancel->enabled) return;
  CallDialogProc(handle, WM_COMMAND, static_cast<WPARAM>(IDCANCEL),
                 static_cast<LPARAM>(MakeLong(cancel != nullptr ? cancel->handle : 0, BN_CLICKED)));
}

}  // namespace

void SetFocusControl(Window& dialog, HWND control) {
  // A handle of 0 is ignored, so the focus can move here but not be cleared.
  if (control == 0 || dialog.focus == control) return;
  HWND previous = dialog.focus;
  // Stored before the redraws, so that the control losing the focus and the one gaining it are
  // both drawn in their new state.
  dialog.focus = control;
  if (Window* p = FindWindow(previous)) Changed(*p);
  if (Window* c = FindWindow(control)) Changed(*c);
}

void ApplyInput(HWND handle, const InputEvent& event) {
  Window* dialog = FindWindow(handle);
  if (dialog == nullptr || dialog->ended) return;
  Window* control = FindWindow(event.control);
  // A control of some other window is treated as none, so a late or misdirected event cannot act
  // on it.
  if (control != nullptr && control->parent != handle) control = nullptr;
  switch (event.kind) {
    case InputEvent::Kind::Click:
      if (control != nullptr) ClickControl(*dialog, *control);
      break;
    case InputEvent::Kind::Scroll:
      if (control != nullptr) Scroll(*control, event.code, event.position);
      break;
    case InputEvent::Kind::ChooseLine:
      if (control != nullptr) ChooseLine(*dialog, *control, event.line, event.doubleClick);
      break;
    case InputEvent::Kind::ScrollList:
      if (control != nullptr && control->kind == WindowKind::ListBox) ScrollListTo(*control, event.line);
      break;
    case InputEvent::Kind::Key:
      // Keys go by the dialog's own focus; the control named in the event plays no part.
      Key(*dialog, event);
      break;
    case InputEvent::Kind::Close:
      Close(*dialog);
      break;
    case InputEvent::Kind::EndSession:
      // Only tells the procedure; the modal loop goes on unless the procedure calls EndDialog.
      CallDialogProc(handle, WM_ENDSESSION, 1, 0);
      break;
    case InputEvent::Kind::None:
    case InputEvent::Kind::Quit:
      break;
  }
}

}  // namespace win16::detail
