// DRIVERPROC, the module's installable-driver procedure.
#pragma once

#include "win16/kernel/types.h"

extern "C" LRESULT DRIVERPROC(DWORD dwDriverID, HDRVR hDriver, UINT uMsg, LPARAM lParam1, LPARAM lParam2);
