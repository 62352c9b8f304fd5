// A header of the fixture that names the driver's folder under its own prefix, as the one header
// of the driver's tables does; the check lets it be.
#pragma once

#include "orvcap/settings/setting_table.h"
