// The headless desktop: drives dialogs from a script of what a person does, one action a line,
// and records the state of every control as a dialog leaves the screen. Tests and
// `orvcap dialog --script` use it.
//
// Script lines (blank lines and text after '#' are ignored):
//   click CONTROL                      a mouse click on a button, check box or radio button
//   scroll CONTROL CODE [POSITION]     the scroll bar reports CODE (lineup, linedown, pageup,
//                                      pagedown, thumbposition, thumbtrack, top, bottom,
//                                      endscroll, or a number) with POSITION for the thumb codes
//   choose CONTROL LINE [double]       a click (or double click) on line LINE of a list box
//   key KEY                            enter, esc, tab, shift+tab, space, up, down, left, right,
//                                      pageup, pagedown, home, end, a letter, alt+LETTER
//   wait MILLISECONDS                  time passes (the virtual clock is moved on; the real one
//                                      is waited for); timers that fall due meanwhile fire
//   close                              the caption's close box
//   endsession                         the system ends the session
// CONTROL is a control id (1004, -1) or the control's name (see ScriptNames), in double quotes
// when it holds spaces ("Auto Detect"), compared without case.
//
// A line that cannot be carried out (a control the dialog does not have) ends the script there,
// and the dialog as its close box does: as Cancel, so that it puts back what it changed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win16/user/desktop.h"
#include "win16/user/dialog_template.h"

namespace win16 {

struct ScriptAction {
  enum class Kind { Click, Scroll, Choose, Key, Wait, Close, EndSession, Run };
  Kind kind = Kind::Click;
  int sourceLine = 0;
  std::string control;
  WORD code = 0;
  INT16 position = 0;
  int line = 0;
  bool doubleClick = false;
  WORD key = 0;
  bool shift = false;
  bool alt = false;
  std::uint32_t millis = 0;
  std::function<void(HWND dialog)> run;  // Run: host code, run while the entry lock is released

  static ScriptAction Click(std::string control);
  static ScriptAction Scroll(std::string control, WORD code, INT16 position = 0);
  static ScriptAction Choose(std::string control, int line, bool doubleClick = false);
  static ScriptAction Key(WORD key, bool shift = false, bool alt = false);
  static ScriptAction Wait(std::uint32_t millis);
  static ScriptAction Close();
  static ScriptAction EndSession();
  static ScriptAction Run(std::function<void(HWND)> run);
};

// A script's error as "line N: reason".
std::string ScriptLineError(int line, const std::string& reason);
// The same error as a person reads it beside the script's file: "FILE:N: reason".
std::string ScriptErrorInFile(const std::string& file, const std::string& error);

// Parses a script. False with "line N: reason" on the first line that is not understood.
bool ParseDialogScript(std::string_view text, std::vector<ScriptAction>& actions, std::string& error);

class HeadlessDesktop : public InputDriver, public Renderer {
 public:
  explicit HeadlessDesktop(std::vector<ScriptAction> actions = {});
  HeadlessDesktop& Then(ScriptAction action);

  InputEvent NextInput(HWND dialog, std::optional<std::uint64_t> deadlineMicros) override;
  BaseUnits FontBaseUnits(const std::string&, int) override { return kHeadlessBaseUnits; }
  void DialogShown(HWND dialog) override;
  void DialogHidden(HWND dialog) override;

  // Called when the script has run out while a dialog is still open, just before the dialog is
  // given up (DialogBox then gives -1).
  std::function<void(HWND dialog)> onScriptEnd;

  // The state of the last dialog that left the screen, as DescribeDialog gives it, and what it
  // ended with (nothing when it was given up).
  const std::string& LastDialogState() const { return lastState_; }
  std::optional<INT16> LastDialogResult() const { return lastResult_; }
  // The first script line that could not be carried out (a control that does not exist), or "";
  // the dialog was then ended as Cancel.
  const std::string& Error() const { return error_; }
  std::size_t DialogsShown() const { return shown_; }

 private:
  std::vector<ScriptAction> actions_;
  std::size_t next_ = 0;
  std::optional<std::uint64_t> waitUntil_;
  std::string lastState_;
  std::optional<INT16> lastResult_;
  std::string error_;
  std::size_t shown_ = 0;
  bool cancelled_ = false;  // the Cancel that follows an error has been given
};

// The input event of a script action that a person does to the dialog (not Wait or Run). False
// with "line N: reason" when the action names no control the dialog has, scrolls what is not a
// scroll bar, or chooses a line a list box does not have.
bool ScriptEvent(HWND dialog, const ScriptAction& action, InputEvent& event, std::string& error);

// The input that ends a dialog as Cancel would, when a script cannot go on: the close box.
InputEvent CancelInput();

// The names a script gives a dialog's controls, in template order. A control is named by the
// caption its template gives it without '&' marks, whatever it reads later (the check box
// "Auto Detect" while it reads "Detecting..."). A scroll bar, which has no caption, is named by
// the static text beside it: of those sharing rows (or, for a vertical bar, columns) with it, the
// nearest; that static text then names the bar alone. A control without a name has "".
struct ScriptName {
  WORD id = 0;
  WindowKind kind = WindowKind::Other;
  std::string kindName;  // "check box", "scroll bar", as DescribeDialog writes it
  std::string name;
};
std::vector<ScriptName> ScriptNames(const DialogTemplate& dialog);
// The names of the controls of a dialog on the screen, as ScriptNames gives them for its template.
std::vector<ScriptName> ScriptNames(HWND dialog);

// What a dialog on the screen ended with (nothing while it is open or when it was given up).
std::optional<INT16> DialogResult(HWND dialog);
// A dialog's result as a person reads it: "OK", "Cancel", another number, or "given up".
std::string DialogResultName(std::optional<INT16> result);

// The controls of a dialog template a script can name, one line each: id, kind and name (none
// for a control named only by its id); a control with neither a name nor an id of its own is left out.
std::string ListScriptNames(const DialogTemplate& dialog);

// The state of a dialog and of every control, one line each, in template order.
std::string DescribeDialog(HWND dialog);
// The control of `dialog` that a script names (an id, or a name ScriptNames gives), or nullptr.
Window* FindScriptControl(HWND dialog, const std::string& name);

}  // namespace win16
