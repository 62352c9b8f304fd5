// Hardware bring-up, run by the first open while HardwareReady is 0.
#pragma once

#include "win16/kernel/types.h"

WORD BringUpHardware();
