/*
 * Runs dialogs without a screen, from a script of actions. ParseDialogScript turns text into
 * actions, or host code builds them; HeadlessDesktop then hands them out through NextInput, one at
 * a time, and ScriptEvent turns those that act on the dialog into input events. Controls are found
 * by id or by a name taken from the template, and the same naming serves the listing of names. A
 * script error ends the dialog as Cancel, and the state and result are recorded when the dialog is
 * hidden.
 */
#include "win16/host/headless.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

#include "win16/mmsystem/clock.h"

namespace win16 {
namespace {

std::string Lower(std::string text) {
  // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
  // char above 127 may have.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Splits a line into words; a word in double quotes may hold spaces.
bool Words(std::string_view line, std::vector<std::string>& words) {
  words.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size()) break;
    // A quote opens a quoted word only at the start of a word: click "Read me" gives the two words
    // click and Read me, while a"b c" splits at the space. An empty pair of quotes gives an empty
    // word.
    if (line[i] == '"') {
      std::size_t end = line.find('"', i + 1);
      if (end == std::string_view::npos) return false;
      words.emplace_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      std::size_t end = i;
      while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
      words.emplace_back(line.substr(i, end - i));
      i = end;
    }
  }
  return true;
}

// The whole word must be a number that fits T: "12ms" stops before its end, "70000" is out of
// range for an INT16, and a leading plus sign or an empty word fails as well.
template <class T>
bool Number(const std::string& word, T& out) {
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
  return ec == std::errc() && end == word.data() + word.size();
}

bool ScrollCode(const std::string& word, WORD& code) {
  static const std::pair<const char*, WORD> kCodes[] = {{"lineup", SB_LINEUP},
                                                        {"linedown", SB_LINEDOWN},
                                                        {"pageup", SB_PAGEUP},
                                                        {"pagedown", SB_PAGEDOWN},
                                                        {"thumbposition", SB_THUMBPOSITION},
                                                        {"thumbtrack", SB_THUMBTRACK},
                                                        {"top", SB_TOP},
                                                        {"bottom", SB_BOTTOM},
                                                        {"endscroll", SB_ENDSCROLL}};
  std::string w = Lower(word);
  for (const auto& [name, value] : kCodes) {
    if (w == name) {
      code = value;
      return true;
    }
  }
  // Any other code can be given as a plain number that fits a WORD.
  return Number(word, code);
}

bool KeyName(const std::string& word, ScriptAction& action) {
  static const std::pair<const char*, WORD> kKeys[] = {
      {"enter", VK_RETURN}, {"return", VK_RETURN}, {"esc", VK_ESCAPE}, {"escape", VK_ESCAPE}, {"tab", VK_TAB},
      {"space", VK_SPACE},  {"up", VK_UP},         {"down", VK_DOWN},  {"left", VK_LEFT},     {"right", VK_RIGHT},
      {"pageup", VK_PRIOR}, {"pagedown", VK_NEXT}, {"home", VK_HOME},  {"end", VK_END},       {"f4", VK_F4}};
  std::string w = Lower(word);
  // Prefixes are taken off in any order until none is left: "Shift+Alt+F4" sets both flags and
  // leaves "f4" for the table.
  for (;;) {
    if (w.rfind("shift+", 0) == 0) {
      action.shift = true;
      w.erase(0, 6);
    } else if (w.rfind("alt+", 0) == 0) {
      action.alt = true;
      w.erase(0, 4);
    } else {
      break;
    }
  }
  for (const auto& [name, value] : kKeys) {
    if (w == name) {
      action.key = value;
      return true;
    }
  }
  // The virtual key code of a letter or digit is its upper-case ASCII code, so "a" gives 0x41.
  if (w.size() == 1 && std::isalnum(static_cast<unsigned char>(w[0]))) {
    action.key = static_cast<WORD>(std::toupper(static_cast<unsigned char>(w[0])));
    return true;
  }
  return false;
}

const char* KindName(WindowKind kind, DWORD style) {
  switch (kind) {
    case WindowKind::Dialog:
      return "dialog";
    case WindowKind::PushButton:
      return (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? "default push button" : "push button";
    case WindowKind::CheckBox:
      return "check box";
    case WindowKind::RadioButton:
      return "radio button";
    case WindowKind::GroupBox:
      return "group box";
    case WindowKind::Static:
      return "static text";
    case WindowKind::ScrollBar:
      return "scroll bar";
    case WindowKind::ListBox:
      return "list box";
    case WindowKind::Other:
      return "control";
  }
  return "control";
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A control as its template gives it, for naming.
struct NamedItem {
  WindowKind kind = WindowKind::Other;
  DWORD style = 0;
  WORD id = 0;
  std::string caption;
  UnitRect units;
};

// How far apart two spans [a, a + an) and [b, b + bn) are: 0 when they overlap.
int Gap(int a, int an, int b, int bn) { return std::max({0, b - (a + an), a - (b + bn)}); }
// The spans are half-open, so those that only touch do not overlap: [0, 10) and [10, 15) give
// false, though their gap is 0.
bool Overlap(int a, int an, int b, int bn) { return a < b + bn && b < a + an; }

// The static text that labels a scroll bar: the nearest of those sharing its rows (a horizontal
// bar) or its columns (a vertical one); the earlier in template order of two as near. Or -1.
int LabelOf(const std::vector<NamedItem>& items, const NamedItem& bar) {
  bool vertical = (bar.style & SBS_VERT) != 0;
  int best = -1;
  int bestGap = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const NamedItem& s = items[i];
    // A static without plain text, an icon for instance, has no name to lend.
    if (s.kind != WindowKind::Static || PlainText(s.caption).empty()) continue;
    const UnitRect& a = bar.units;
    const UnitRect& b = s.units;
    // Overlap is tested across the bar's direction and distance measured along it. A horizontal
    // bar at x 60 and a text on its rows from x 10, 40 wide, are 60 - 50 = 10 units apart.
    bool beside = vertical ? Overlap(a.x, a.cx, b.x, b.cx) : Overlap(a.y, a.cy, b.y, b.cy);
    if (!beside) continue;
    int gap = vertical ? Gap(a.y, a.cy, b.y, b.cy) : Gap(a.x, a.cx, b.x, b.cx);
    // The strict comparison keeps the earlier text when two are equally near.
    if (best < 0 || gap < bestGap) {
      best = static_cast<int>(i);
      bestGap = gap;
    }
  }
  return best;
}

// The result is parallel to items, index for index; LabelOf's answer and FindScriptControl rely on
// this.
std::vector<ScriptName> NameItems(const std::vector<NamedItem>& items) {
  std::vector<ScriptName> names;
  for (const NamedItem& item : items) {
    names.push_back({item.id, item.kind, KindName(item.kind, item.style), PlainText(item.caption)});
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind != WindowKind::ScrollBar) continue;
    int label = LabelOf(items, items[i]);
    if (label < 0) continue;
    // The label's text is read from items and not from names, where an earlier bar may have
    // cleared it, so two bars can share one label. Clearing the label's own name makes the text
    // find the bar instead of the static. A bar without a label keeps its own caption.
    names[i].name = PlainText(items[static_cast<std::size_t>(label)].caption);
    names[static_cast<std::size_t>(label)].name.clear();
  }
  return names;
}

// The controls of a dialog on the screen as their template gave them, and the windows, alike in order.
std::vector<NamedItem> ItemsOf(HWND dialog, std::vector<Window*>& controls) {
  std::vector<NamedItem> items;
  controls.clear();
  const Window* d = FindWindow(dialog);
  if (d == nullptr) return items;
  for (HWND child : d->children) {
    Window* c = FindWindow(child);
    if (c == nullptr) continue;
    // Both lists grow together, and a child whose window is gone is left out of both, so that
    // index i means the same control in each.
    items.push_back({c->kind, c->style, c->id, c->templateText, c->units});
    controls.push_back(c);
  }
  return items;
}

}  // namespace

// These factories do not set sourceLine; ParseDialogScript adds it for actions that come from a
// script.
ScriptAction ScriptAction::Click(std::string control) {
  ScriptAction a;
  a.kind = Kind::Click;
  a.control = std::move(control);
  return a;
}
ScriptAction ScriptAction::Scroll(std::string control, WORD code, INT16 position) {
  ScriptAction a;
  a.kind = Kind::Scroll;
  a.control = std::move(control);
  a.code = code;
  a.position = position;
  return a;
}
ScriptAction ScriptAction::Choose(std::string control, int line, bool doubleClick) {
  ScriptAction a;
  a.kind = Kind::Choose;
  a.control = std::move(control);
  a.line = line;
  a.doubleClick = doubleClick;
  return a;
}
ScriptAction ScriptAction::Key(WORD key, bool shift, bool alt) {
  ScriptAction a;
  a.kind = Kind::Key;
  a.key = key;
  a.shift = shift;
  a.alt = alt;
  return a;
}
ScriptAction ScriptAction::Wait(std::uint32_t millis) {
  ScriptAction a;
  a.kind = Kind::Wait;
  a.millis = millis;
  return a;
}
ScriptAction ScriptAction::Close() {
  ScriptAction a;
  a.kind = Kind::Close;
  return a;
}
ScriptAction ScriptAction::EndSession() {
  ScriptAction a;
  a.kind = Kind::EndSession;
  return a;
}
ScriptAction ScriptAction::Run(std::function<void(HWND)> run) {
  ScriptAction a;
  a.kind = Kind::Run;
  a.run = std::move(run);
  return a;
}

// Stops at the first bad line with "line N: why"; actions then still holds those parsed before it.
// Blank and comment lines count in N but give no action.
bool ParseDialogScript(std::string_view text, std::vector<ScriptAction>& actions, std::string& error) {
  actions.clear();
  std::istringstream lines{std::string(text)};
  std::string raw;
  int number = 0;
  std::vector<std::string> w;
  while (std::getline(lines, raw)) {
    ++number;
    // The comment is cut off before the words are split, so a # ends the line inside quotes too.
    std::string line = raw.substr(0, raw.find('#'));
    auto fail = [&](const std::string& why) {
      error = ScriptLineError(number, why);
      return false;
    };
    if (!Words(line, w)) return fail("a quote is not closed");
    if (w.empty()) continue;
    std::string verb = Lower(w[0]);
    ScriptAction a;
    if (verb == "click" && w.size() == 2) {
      a = ScriptAction::Click(w[1]);
    } else if (verb == "scroll" && (w.size() == 3 || w.size() == 4)) {
      WORD code = 0;
      INT16 position = 0;
      if (!ScrollCode(w[2], code)) return fail("unknown scroll code " + w[2]);
      if (w.size() == 4 && !Number(w[3], position)) return fail("the position must be a 16-bit number");
      a = ScriptAction::Scroll(w[1], code, position);
    } else if (verb == "choose" && (w.size() == 3 || (w.size() == 4 && Lower(w[3]) == "double"))) {
      int index = 0;
      if (!Number(w[2], index) || index < 0) return fail("the line must be a number from 0");
      a = ScriptAction::Choose(w[1], index, w.size() == 4);
    } else if (verb == "key" && w.size() == 2) {
      // KeyName fills in the key and its flags together, so the action is built in place here.
      a.kind = ScriptAction::Kind::Key;
      if (!KeyName(w[1], a)) return fail("unknown key " + w[1]);
    } else if (verb == "wait" && w.size() == 2) {
      std::uint32_t ms = 0;
      if (!Number(w[1], ms)) return fail("the wait must be a number of milliseconds");
      a = ScriptAction::Wait(ms);
    } else if (verb == "close" && w.size() == 1) {
      a = ScriptAction::Close();
    } else if (verb == "endsession" && w.size() == 1) {
      a = ScriptAction::EndSession();
    } else {
      return fail("not understood: " + line);
    }
    // Kept because some errors show only when the action runs, such as a control the dialog does
    // not have; ScriptEvent then names this line.
    a.sourceLine = number;
    actions.push_back(std::move(a));
  }
  return true;
}

std::string ScriptLineError(int line, const std::string& reason) {
  return "line " + std::to_string(line) + ": " + reason;
}

std::string ScriptErrorInFile(const std::string& file, const std::string& error) {
  constexpr std::string_view kLine = "line ";
  if (error.rfind(kLine, 0) != 0) return file + ": " + error;
  return file + ":" + error.substr(kLine.size());
}

// Builds the same items as ItemsOf, but from the template alone, so names can be listed without
// opening the dialog.
std::vector<ScriptName> ScriptNames(const DialogTemplate& dialog) {
  std::vector<NamedItem> items;
  for (const DialogItemTemplate& t : dialog.items) {
    items.push_back({ControlKind(ClassAtom(t.windowClass), t.style),
                     t.style,
                     t.id,
                     t.text.isNumber ? std::string() : t.text.text,
                     {t.x, t.y, t.cx, t.cy}});
  }
  return NameItems(items);
}

std::vector<ScriptName> ScriptNames(HWND dialog) {
  std::vector<Window*> controls;
  return NameItems(ItemsOf(dialog, controls));
}

Window* FindScriptControl(HWND dialog, const std::string& name) {
  int id = 0;
  // The range covers a 16-bit id written signed or unsigned: -1 and 65535 find the same control.
  // As numbers are tried first, a control whose name is such a number can be reached only by its
  // id.
  if (Number(name, id) && id >= -32768 && id <= 65535) return FindControl(dialog, static_cast<WORD>(id));
  std::vector<Window*> controls;
  std::vector<ScriptName> names = NameItems(ItemsOf(dialog, controls));
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Case does not matter, and the first control in the dialog's order wins when names repeat.
    if (!names[i].name.empty() && Lower(names[i].name) == Lower(name)) return controls[i];
  }
  return nullptr;
}

InputEvent CancelInput() {
  InputEvent event;
  event.kind = InputEvent::Kind::Close;
  return event;
}

HeadlessDesktop::HeadlessDesktop(std::vector<ScriptAction> actions) : actions_(std::move(actions)) {}

HeadlessDesktop& HeadlessDesktop::Then(ScriptAction action) {
  // Actions may be added while the script runs: next_ is an index, so it stays valid when the
  // storage moves.
  actions_.push_back(std::move(action));
  return *this;
}

// Gives the dialog its next input. The order of the checks matters: a failed script hands out no
// more actions, and a finished one asks for Quit. A wait stays the current action over several
// calls, while other actions are passed before they take effect.
InputEvent HeadlessDesktop::NextInput(HWND dialog, std::optional<std::uint64_t> deadlineMicros) {
  InputEvent event;
  event.kind = InputEvent::Kind::Quit;
  if (!error_.empty()) {
    // The dialog is ended as Cancel once; should it stay open even so, it is given up.
    if (cancelled_) return event;
    cancelled_ = true;
    return CancelInput();
  }
  if (next_ >= actions_.size()) {
    // The event is Quit whatever the callback does, so actions it adds are seen only if NextInput
    // is called again.
    if (onScriptEnd) onScriptEnd(dialog);
    return event;
  }
  const ScriptAction& a = actions_[next_];
  if (a.kind == ScriptAction::Kind::Wait) {
    // Set on the first call only, so an interrupted wait resumes instead of starting over. The
    // multiplication is done in 64 bits, as 32 would overflow beyond 4,294,967 ms.
    if (!waitUntil_) waitUntil_ = ClockMicros() + std::uint64_t{a.millis} * 1000;
    // With a wait of 500 ms begun at 1,000,000 the target is 1,500,000; a deadline at 1,200,000
    // returns first, and the next call waits out the remaining 300,000.
    std::uint64_t until = deadlineMicros ? std::min(*deadlineMicros, *waitUntil_) : *waitUntil_;
    if (GetClockMode() == ClockMode::Virtual) {
      // A virtual clock jumps straight to the time, so scripted waits cost no real time.
      SetVirtualClock(until);
    } else {
      WaitForClock(until);
    }
    // Stopping at an earlier deadline leaves the wait as the current action.
    if (ClockMicros() >= *waitUntil_) {
      waitUntil_.reset();
      ++next_;
    }
    return InputEvent{};
  }
  if (a.kind == ScriptAction::Kind::Run) {
    // A copy: the host code may add actions, which moves the script's storage.
    std::function<void(HWND)> run = a.run;
    // Passed before the call, so that if the host code opens another dialog on this desktop, that
    // one gets the next action and not this one again.
    ++next_;
    if (run) run(dialog);
    return InputEvent{};
  }
  ScriptAction action = a;
  ++next_;
  if (!ScriptEvent(dialog, action, event, error_)) {
    // The failing call itself hands out the Cancel, so the next call finds both error_ and
    // cancelled_ set and returns Quit.
    cancelled_ = true;
    return CancelInput();
  }
  return event;
}

// Checks the action against the dialog as it is now and fills in the event. False, with the script
// line in error, when the control is missing or of the wrong kind.
bool ScriptEvent(HWND dialog, const ScriptAction& a, InputEvent& event, std::string& error) {
  event = InputEvent{};
  auto fail = [&](const std::string& why) {
    error = ScriptLineError(a.sourceLine, why);
    return false;
  };
  const Window* control = nullptr;
  if (a.kind == ScriptAction::Kind::Click || a.kind == ScriptAction::Kind::Scroll ||
      a.kind == ScriptAction::Kind::Choose) {
    control = FindScriptControl(dialog, a.control);
    if (control == nullptr) return fail("the dialog has no control " + Quoted(a.control));
    event.control = control->handle;
  }
  switch (a.kind) {
    case ScriptAction::Kind::Click:
      event.kind = InputEvent::Kind::Click;
      return true;
    case ScriptAction::Kind::Scroll:
      // control is not null here: the lookup above has succeeded for each of the three kinds that
      // use it.
      if (control->kind != WindowKind::ScrollBar) return fail(Quoted(a.control) + " is not a scroll bar");
      event.kind = InputEvent::Kind::Scroll;
      event.code = a.code;
      event.position = a.position;
      return true;
    case ScriptAction::Kind::Choose:
      // Lines count from 0, so a list of 3 lines accepts 0 to 2.
      if (control->kind != WindowKind::ListBox || a.line >= static_cast<int>(control->lines.size())) {
        return fail(Quoted(a.control) + " has no line " + std::to_string(a.line));
      }
      event.kind = InputEvent::Kind::ChooseLine;
      event.line = a.line;
      event.doubleClick = a.doubleClick;
      return true;
    case ScriptAction::Kind::Key:
      event.kind = InputEvent::Kind::Key;
      event.key = a.key;
      event.shift = a.shift;
      event.alt = a.alt;
      return true;
    case ScriptAction::Kind::Close:
      event.kind = InputEvent::Kind::Close;
      return true;
    case ScriptAction::Kind::EndSession:
      event.kind = InputEvent::Kind::EndSession;
      return true;
    // NextInput deals with these two itself; they get here only when another caller passes them.
    case ScriptAction::Kind::Wait:
    case ScriptAction::Kind::Run:
      break;
  }
  return fail("not an action on the dialog");
}

void HeadlessDesktop::DialogShown(HWND) { ++shown_; }

void HeadlessDesktop::DialogHidden(HWND dialog) {
  // Both calls look the window up, so it must still exist at this point; otherwise the state would
  // be empty and the result nullopt.
  lastState_ = DescribeDialog(dialog);
  lastResult_ = DialogResult(dialog);
}

std::optional<INT16> DialogResult(HWND dialog) {
  const Window* d = FindWindow(dialog);
  // No value means the dialog is gone or was never ended, which differs from having ended with 0;
  // DialogResultName words it as "given up".
  if (d == nullptr || !d->ended) return std::nullopt;
  return d->result;
}

std::string DialogResultName(std::optional<INT16> result) {
  if (!result) return "given up";
  if (*result == IDOK) return "OK";
  if (*result == IDCANCEL) return "Cancel";
  return std::to_string(*result);
}

std::string ListScriptNames(const DialogTemplate& dialog) {
  // Column widths: the id 101 is followed by 4 spaces to fill 7, and an entry too long for its
  // column still gets one.
  constexpr std::size_t kIdWidth = 7, kKindWidth = 21;
  std::string text;
  std::vector<ScriptName> names = ScriptNames(dialog);
  for (const ScriptName& n : names) {
    // A control with neither a name nor an id of its own is not one a script can name.
    auto sameId = [&](const ScriptName& other) { return other.id == n.id; };
    // The count includes n itself, so more than 1 means another control shares the id, as static
    // texts with the id -1 often do.
    if (n.name.empty() && std::count_if(names.begin(), names.end(), sameId) > 1) continue;
    // Shown signed, so 65535 appears as -1; FindScriptControl accepts either form.
    std::string id = std::to_string(static_cast<INT16>(n.id));
    std::string line = "  " + id + std::string(id.size() < kIdWidth ? kIdWidth - id.size() : 1, ' ') + n.kindName;
    if (!n.name.empty()) {
      line += std::string(n.kindName.size() < kKindWidth ? kKindWidth - n.kindName.size() : 1, ' ');
      // A name with a space is quoted because Words would otherwise split it, so the listed form
      // can go into a script as it is.
      line += n.name.find(' ') == std::string::npos ? n.name : Quoted(n.name);
    }
    text += line + "\n";
  }
  return text;
}

std::string DescribeDialog(HWND dialog) {
  const Window* d = FindWindow(dialog);
  if (d == nullptr) return {};
  std::ostringstream out;
  out << "dialog " << Quoted(d->text) << (d->ended ? ": ended with " + std::to_string(d->result) : ": open") << "\n";
  for (HWND child : d->children) {
    const Window* c = FindWindow(child);
    if (c == nullptr) continue;
    std::string id = std::to_string(static_cast<INT16>(c->id));
    out << "  " << id << std::string(id.size() < 6 ? 6 - id.size() : 1, ' ') << KindName(c->kind, c->style);
    // Scroll bars and list boxes show their position or lines below instead of a text.
    if (c->kind != WindowKind::ScrollBar && c->kind != WindowKind::ListBox) out << " " << Quoted(c->text);
    std::vector<std::string> states;
    if (c->kind == WindowKind::CheckBox || c->kind == WindowKind::RadioButton) {
      states.push_back(c->check ? "checked" : "unchecked");
    }
    if (c->kind == WindowKind::ScrollBar) {
      states.push_back("range " + std::to_string(c->scrollMin) + ".." + std::to_string(c->scrollMax) + ", position " +
                       std::to_string(c->scrollPos));
    }
    if (c->kind == WindowKind::ListBox) {
      states.push_back(std::to_string(c->lines.size()) + " lines");
      states.push_back(c->selection >= 0 ? "line " + std::to_string(c->selection) + " selected" : "no selection");
    }
    if (!c->enabled) states.push_back("disabled");
    if (d->focus == child) states.push_back("focus");
    // The first state follows a colon and the others commas, as in ": unchecked, disabled, focus".
    for (std::size_t i = 0; i < states.size(); ++i) out << (i == 0 ? ": " : ", ") << states[i];
    out << "\n";
    if (c->kind == WindowKind::ListBox) {
      for (std::size_t i = 0; i < c->lines.size(); ++i) {
        // The selected line is marked with ">"; a negative selection means none and matches no
        // index.
        out << "          " << (static_cast<int>(i) == c->selection ? "> " : "  ") << i << "  " << Quoted(c->lines[i])
            << "\n";
      }
    }
  }
  return out.str();
}

}  // namespace win16
