/*
 * Sends control and refresh messages through SendMessage, which returns once they are handled.
 */
#include "dialogs/dialog_helpers.h"

#include "dialogs/dialog_messages.h"

void SetCheck(HWND dialog, INT16 id, bool checked) {
  SendMessage(GetDlgItem(dialog, id), BM_SETCHECK, checked ? 1 : 0, 0);
}

void SendRefresh(HWND dialog) { SendMessage(dialog, WM_DLG_REFRESH, 0, 0); }
