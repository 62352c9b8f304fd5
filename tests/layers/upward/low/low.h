// The lower layer of the include check's fixture: its include of the layer above must be caught.
#pragma once

#include "low/other.h"
#include "top/top.h"
