// A client's header of the bare-include check's fixture: its bare include of a driver folder must
// be caught.
#pragma once

#include "client/prefixed.h"
#include "settings/setting_table.h"
