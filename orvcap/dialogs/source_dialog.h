// The Video Source dialog (template 101): input connector, video standard or its automatic
// detection, and the picture controls, applied to the hardware as the user changes them.
#pragma once

#include "win16/kernel/types.h"

BOOL SourceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
