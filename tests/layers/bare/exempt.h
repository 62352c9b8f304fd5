// A file of the fixture that EXEMPT names by itself: it may include the driver's folders bare.
#pragma once

#include "capture/capture_modes.h"
