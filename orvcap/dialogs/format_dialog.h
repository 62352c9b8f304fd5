// The Video Format dialog (template 103): the capture size and the Filter Video and Bob Video
// options.
#pragma once

#include "win16/kernel/types.h"

BOOL FormatDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
