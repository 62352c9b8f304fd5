// MMSYSTEM: the functions the module calls.
#pragma once

#include "win16/types.h"

// Milliseconds since the platform started, from the platform clock; wraps at 2^32.
DWORD timeGetTime();
