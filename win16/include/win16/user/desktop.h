// The desktop the dialog manager runs on: an input driver that gives the user's input to modal
// loops, and a renderer that draws windows and measures fonts. Headless by default: no input
// driver (DialogBox then fails) and fixed font metrics.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "win16/kernel/types.h"
#include "win16/user/window.h"

namespace win16 {

// One piece of user input, in terms of what a person does to a dialog.
struct InputEvent {
  enum class Kind {
    None,        // nothing happened (time passed, or a window was only redrawn)
    Click,       // a mouse click on a control
    Scroll,      // a scroll bar reports `code` (and `position` for the thumb codes)
    ChooseLine,  // a click on line `line` of a list box (`doubleClick`: a double click)
    ScrollList,  // a list box's own scroll bar (or the wheel) brings line `line` to its top
    Key,         // a key press: `key` is a virtual-key code, with the shift and Alt states
    Close,       // the close box of the caption (WM_CLOSE)
    EndSession,  // the system ends (WM_ENDSESSION with wParam 1)
    Quit,        // the host gives up the dialog: the loop ends and DialogBox gives -1
  };
  Kind kind = Kind::None;
  HWND control = 0;
  WORD code = 0;
  INT16 position = 0;
  int line = 0;
  bool doubleClick = false;
  WORD key = 0;
  bool shift = false;
  bool alt = false;
};

// Virtual-key codes the dialog manager acts on.
constexpr WORD VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21,
               VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
               VK_DOWN = 0x28, VK_F4 = 0x73;

class InputDriver {
 public:
  virtual ~InputDriver() = default;
  // Called by the modal loop of `dialog` with the entry lock released, so other entries into the
  // module run meanwhile. Gives the next input, or returns Kind::None once the platform clock
  // reaches `deadlineMicros` (the next timer; absent when no timer runs), so that timers fire.
  virtual InputEvent NextInput(HWND dialog, std::optional<std::uint64_t> deadlineMicros) = 0;
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  // The base units of a dialog font (DS_SETFONT face and point size).
  virtual BaseUnits FontBaseUnits(const std::string& faceName, int pointSize) = 0;
  // A dialog has been shown (after WM_INITDIALOG), or leaves the screen because its loop has
  // ended (its windows still exist; WM_DESTROY follows).
  virtual void DialogShown(HWND) {}
  virtual void DialogHidden(HWND) {}
  // Something a window shows has changed; draw it at the next opportunity.
  virtual void WindowChanged(HWND) {}
  virtual void CursorChanged(HCURSOR) {}
};

// Installs `driver` or `renderer` (not owned; nullptr for none) and gives the one before.
InputDriver* InstallInputDriver(InputDriver* driver);
InputDriver* InstalledInputDriver();
Renderer* InstallRenderer(Renderer* renderer);
Renderer* InstalledRenderer();

// The base units of 8-point "MS Sans Serif" at 96 dots per inch, which the headless desktop
// gives for every font.
constexpr BaseUnits kHeadlessBaseUnits{6, 13};

}  // namespace win16
