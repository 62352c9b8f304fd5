// Module start-up: the entry that the loader runs when the module is loaded.
#pragma once

#include "win16/kernel/types.h"

// The start-up code: sets up the data segment and its local heap, then runs ModuleStart.
// Gives the module's instance handle, or 0 when the data segment could not be set up.
extern "C" HINSTANCE ModuleEntry();

// Clears DriverState from ModuleInstance to its end and keeps the instance handle.
WORD ModuleStart(HINSTANCE instance, WORD heapSize, const char* commandLine);
