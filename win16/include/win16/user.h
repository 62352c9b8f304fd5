// USER: the functions the module calls for driver messages and resources.
#pragma once

#include "win16/types.h"

// The default installable-driver procedure: 0 for every message it does not know.
LRESULT DefDriverProc(DWORD dwDriverID, HDRVR hDriver, UINT uMsg, LPARAM lParam1, LPARAM lParam2);

// Copies string `id` of the module's string table into `buffer`. The driver module carries no
// string table, so this answers 0 and writes nothing.
int LoadString(HINSTANCE instance, UINT id, char* buffer, int bufferSize);
