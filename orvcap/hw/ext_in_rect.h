// The external-in channel's destination rectangle: always the whole window of the active
// standard, from (0, 0).
#pragma once

#include "win16/kernel/types.h"

DWORD SetExtInDestRect(const RECT* rect);
DWORD GetExtInDestRect(RECT* rect);
