// The settings key: "SOFTWARE\" + VendorKeyName + "\VFW" under HKEY_LOCAL_MACHINE.
#pragma once

#include "win16/types.h"

// At most 35 characters of name: 9 + 35 + 4 characters and the NUL fit.
constexpr unsigned kSettingsKeyPathSize = 50;

// Builds the path into `path` (kSettingsKeyPathSize bytes). Reads the name only within its
// 36-byte field of DisplayInfo; a name that fills the field without a NUL is not a name, and the
// answer is 0 with no path built. 1 otherwise.
WORD BuildSettingsKeyPath(char* path);
