// The Windows calls a dialog procedure made, read out of the call trace in the order they were
// made, with each control named by its id: "SetScrollPos 1007 127", "SendMessage 1004 0x401 1",
// "EnableWindow 1000 0", "SetTimer 1 2500", "Refresh" (WM_DLG_REFRESH sent to the dialog itself).
// A run of escapes is one "Escape": which hardware operations they were, Operations tells.
#pragma once

#include <string>
#include <vector>

#include "win16/kernel/types.h"

namespace orvcap_test {

// Must be called while `dialog` still exists, so that its controls can be named.
std::vector<std::string> DialogCalls(const std::vector<std::string>& traceLines, HWND dialog);

}  // namespace orvcap_test
