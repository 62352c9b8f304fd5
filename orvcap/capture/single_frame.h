// Single-frame capture (DVM_FRAME).
#pragma once

#include "win16/types.h"

// `header` is the far pointer to the caller's VIDEOHDR.
WORD CaptureSingleFrame(FARPTR header);
