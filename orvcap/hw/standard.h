// Video standard switching: decoder, engine and external-in geometry together.
#pragma once

#include "win16/kernel/types.h"

// Works from InputStandard, which the caller has set to `standard`. 1 on success, 0 when the
// engine refused the new window.
WORD ApplyVideoStandard(INT16 standard);
