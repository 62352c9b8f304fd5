// What both dialog procedures do to their controls alike.
#pragma once

#include "win16/user/user.h"

// Checks or clears the button `id` of the dialog.
void SetCheck(HWND dialog, INT16 id, bool checked);
// Has the dialog reload every control from the settings (WM_DLG_REFRESH).
void SendRefresh(HWND dialog);
