// Single-frame capture (DVM_FRAME).
#pragma once

#include "win16/kernel/types.h"

// `header` is the far pointer to the caller's VIDEOHDR. DV_ERR_OK, DV_ERR_SIZEFIELD for a buffer
// shorter than the capture format's image, or DV_ERR_PARAM1 when the header, or its buffer for
// the image's size, does not resolve.
WORD CaptureSingleFrame(FARPTR header);
