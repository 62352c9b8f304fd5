// The dialog manager's own functions, shared by its files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "win16/user/desktop.h"
#include "win16/user/dialog_template.h"
#include "win16/user/window.h"

namespace win16::detail {

// Window table.
Window& CreateWindowObject();
void DestroyWindowObject(HWND handle);

// Calls a dialog procedure under the entry lock and records it in the trace.
LRESULT CallDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The answer of a control's class to a message.
LRESULT ControlMessage(Window& control, UINT message, WPARAM wParam, LPARAM lParam);
// Tells the renderer that a window changed.
void Changed(const Window& window);

// Applies one piece of user input to a dialog, as the dialog manager and the controls' classes
// handle it.
void ApplyInput(HWND dialog, const InputEvent& event);
// Focus.
void SetFocusControl(Window& dialog, HWND control);

// Timers: the earliest due time among the timers of a dialog and its controls, and the firing of
// the earliest one that is due (true when one fired).
std::optional<std::uint64_t> NextTimerDue(HWND dialog);
bool FireDueTimer(HWND dialog);
void KillTimersOf(HWND window);

// The name of a message for the trace ("WM_COMMAND"), or an empty text.
const char* MessageName(UINT message);

}  // namespace win16::detail
