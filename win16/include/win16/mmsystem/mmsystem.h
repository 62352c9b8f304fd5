// MMSYSTEM: the functions the module calls.
#pragma once

#include "win16/kernel/types.h"

// Milliseconds since the platform started, from the platform clock; wraps at 2^32.
DWORD timeGetTime();

// Notifies a client. The low three bits of `uFlags` (DCB_TYPEMASK) name the kind of `dwCallback`:
// DCB_FUNCTION calls the far procedure `dwCallback` as (hDevice, uMsg, dwUser, dwParam1,
// dwParam2) on the caller's thread, inside the caller's entry; DCB_WINDOW posts uMsg to the
// message queue in the low word of `dwCallback` with wParam = hDevice and lParam = dwParam1.
// DCB_NULL, DCB_TASK (no tasks on this platform) and a callback that names no procedure or queue
// answer FALSE. TRUE when the callback was made.
BOOL DriverCallback(DWORD dwCallback, UINT uFlags, HDRVR hDevice, UINT uMsg, DWORD dwUser, DWORD dwParam1,
                    DWORD dwParam2);
