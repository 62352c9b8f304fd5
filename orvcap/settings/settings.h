// The nine settings in the registry, as decimal text under the display driver's key.
#pragma once

#include "win16/kernel/types.h"

// 1 when the value was read (and converted) or written, else 0.
WORD ReadSetting(const char* name, DWORD* value);
WORD WriteSetting(const char* name, DWORD value);
// Both answer 1 always: a load puts the default in place of a value that is missing or refused,
// and a save tries every value whatever the writes before it answered.
WORD LoadSettings();
WORD SaveSettings();
