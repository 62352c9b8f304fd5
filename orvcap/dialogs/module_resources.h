// The module's compiled resources (the two dialog templates and the version resource), carried
// in the module's resource section; the start-up code hands them to the platform.
#pragma once

#include <span>

#include "win16/kernel/types.h"

std::span<const BYTE> ModuleResources();
