// The settings key's path below its root key, built around the display driver's key name as
// settings/setting_storage.h lays it out.
#pragma once

#include "win16/kernel/types.h"

// At most 35 characters of name: the prefix, the name, the suffix and the NUL fit.
constexpr unsigned kSettingsKeyPathSize = 50;

// Builds the path into `path` (kSettingsKeyPathSize bytes). Reads the name only within its
// 36-byte field of DisplayInfo; a name that fills the field without a NUL is not a name, and the
// answer is 0 with no path built. 1 otherwise.
WORD BuildSettingsKeyPath(char* path);
