// A unit test of the fixture, in a folder EXEMPT names: it may include the driver's folders bare.
#include "state/driver_state.h"
