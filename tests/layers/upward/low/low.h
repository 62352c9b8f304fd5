// The lower layer of the include check's fixture: its includes of the layer above, by the folder
// alone and after the prefix the check is given, must be caught.
#pragma once

#include "low/other.h"
#include "top/top.h"
#include "upward/low/other.h"
#include "upward/top/top.h"
