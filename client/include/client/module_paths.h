// Where the driver module and its companion are for a run.
#pragma once

#include <string>

#include "client/context.h"

namespace client {

// The driver module to load: the `driver` option, ORVCAP_DRIVER, or orvcap.drv beside the running
// program (a build) or in the module folder of the installed tree the program belongs to.
std::string DriverPath(const Context& context);
// The 32-bit companion the driver module links at its start: orvcap32.dll beside the module.
std::string CompanionPath(const Context& context);

}  // namespace client
