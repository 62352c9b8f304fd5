// Hardware bring-up, run by the first open while HardwareReady is 0.
#pragma once

#include "win16/types.h"

WORD BringUpHardware();
