// USER: the functions the module calls for driver messages, resources and its dialogs.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>

#include "win16/kernel/resources.h"
#include "win16/kernel/types.h"

using HCURSOR = WORD;
// A dialog procedure: non-zero when it handled the message.
using DLGPROC = BOOL (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Window messages.
constexpr UINT WM_DESTROY = 0x0002, WM_CLOSE = 0x0010, WM_ENDSESSION = 0x0016, WM_HELP = 0x0053,
               WM_CONTEXTMENU = 0x007B, WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_TIMER = 0x0113,
               WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115, WM_USER = 0x0400;
// Button and list-box messages.
constexpr UINT BM_GETCHECK = 0x0400, BM_SETCHECK = 0x0401;
constexpr UINT LB_ADDSTRING = 0x0401, LB_RESETCONTENT = 0x0405, LB_SETCURSEL = 0x0407, LB_GETCURSEL = 0x0409,
               LB_GETTEXT = 0x040A, LB_GETCOUNT = 0x040C;
constexpr LRESULT LB_ERR = -1;
// Notification codes in the high word of WM_COMMAND's lParam.
constexpr WORD BN_CLICKED = 0, LBN_SELCHANGE = 1, LBN_DBLCLK = 2;
// Scroll codes, and the bar argument of the scroll functions for a scroll bar control.
constexpr WORD SB_LINEUP = 0, SB_LINEDOWN = 1, SB_PAGEUP = 2, SB_PAGEDOWN = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5,
               SB_TOP = 6, SB_BOTTOM = 7, SB_ENDSCROLL = 8;
constexpr INT16 SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2;
constexpr INT16 IDOK = 1, IDCANCEL = 2;
// Predefined cursors, by resource number.
constexpr WORD IDC_ARROW = 32512, IDC_WAIT = 32514;

// Window and control styles.
constexpr DWORD WS_POPUP = 0x80000000, WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000,
                WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000, WS_VSCROLL = 0x00200000, WS_HSCROLL = 0x00100000,
                WS_SYSMENU = 0x00080000, WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000;
constexpr DWORD DS_SETFONT = 0x40, DS_MODALFRAME = 0x80;
constexpr DWORD BS_PUSHBUTTON = 0, BS_DEFPUSHBUTTON = 1, BS_CHECKBOX = 2, BS_AUTOCHECKBOX = 3, BS_RADIOBUTTON = 4,
                BS_3STATE = 5, BS_AUTO3STATE = 6, BS_GROUPBOX = 7, BS_AUTORADIOBUTTON = 9, BS_TYPEMASK = 0x0F;
constexpr DWORD SBS_HORZ = 0, SBS_VERT = 1;
constexpr DWORD SS_LEFT = 0, SS_CENTER = 1, SS_RIGHT = 2, SS_TYPEMASK = 0x0F;
constexpr DWORD LBS_NOTIFY = 1, LBS_SORT = 2, LBS_NOINTEGRALHEIGHT = 0x100;

// The default installable-driver procedure: 0 for every message it does not know.
LRESULT DefDriverProc(DWORD dwDriverID, HDRVR hDriver, UINT uMsg, LPARAM lParam1, LPARAM lParam2);

// Copies string `id` of the module's string table into `buffer`. The driver module carries no
// string table, so this answers 0 and writes nothing.
int LoadString(HINSTANCE instance, UINT id, char* buffer, int bufferSize);

// Builds the dialog `templateName` (MAKEINTRESOURCE(n), or a far pointer to its name) of the
// module `instance`, owned by `owner`, sends WM_INITDIALOG, and runs its modal loop until
// EndDialog. Gives the EndDialog result, or -1 when the template is missing or damaged or no
// desktop (input driver) is installed. The loop releases the entry lock while it waits.
INT16 DialogBox(HINSTANCE instance, FARPTR templateName, HWND owner, DLGPROC dialogProc);
// Ends the modal loop of `dialog` with `result`; the dialog is destroyed when the loop returns.
void EndDialog(HWND dialog, INT16 result);
HWND GetDlgItem(HWND dialog, INT16 id);
// Sends a message to a control (whose class answers it) or to a dialog (whose procedure does).
// For LB_ADDSTRING, lParam is the far pointer to the text.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Gives non-zero when the window was disabled before.
BOOL EnableWindow(HWND window, BOOL enable);
void SetWindowText(HWND window, const char* text);
void SetScrollRange(HWND window, INT16 bar, INT16 minPos, INT16 maxPos, BOOL redraw);
// Gives the previous position.
INT16 SetScrollPos(HWND window, INT16 bar, INT16 pos, BOOL redraw);
INT16 GetScrollPos(HWND window, INT16 bar);
// Starts (or restarts) timer `id` of `window` on the platform clock; WM_TIMER arrives each
// `elapse` milliseconds until KillTimer. Gives `id`, or 0 for a window that does not exist.
UINT SetTimer(HWND window, UINT id, UINT elapse, FARPTR timerProc);
BOOL KillTimer(HWND window, UINT id);
HCURSOR LoadCursor(HINSTANCE instance, FARPTR name);
// Gives the cursor it replaces.
HCURSOR SetCursor(HCURSOR cursor);

namespace win16 {

// One argument of wsprintf: an integer (of which %d, %u, %x use the low 16 bits and %ld, %lu,
// %lx all 32), or a text (for %s, which also takes a far pointer given as a number).
struct PrintfArg {
  bool isText = false;
  std::int64_t number = 0;
  const char* text = nullptr;
};
template <std::integral T>
PrintfArg ToPrintfArg(T value) {
  return {false, static_cast<std::int64_t>(value), nullptr};
}
inline PrintfArg ToPrintfArg(const char* text) { return {true, 0, text}; }
inline PrintfArg ToPrintfArg(char* text) { return {true, 0, text}; }

constexpr int kWsprintfLimit = 1024;  // output bytes, the terminator included
int FormatPrintf(char* out, const char* format, std::span<const PrintfArg> args);

}  // namespace win16

// Formats into `out` (at most 1024 bytes with the terminator) and gives the number of characters.
template <class... Args>
int wsprintf(char* out, const char* format, Args... args) {
  const win16::PrintfArg list[sizeof...(Args) + 1] = {win16::ToPrintfArg(args)...};
  return win16::FormatPrintf(out, format, std::span<const win16::PrintfArg>(list, sizeof...(Args)));
}
