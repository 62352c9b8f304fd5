// orvcap --version: the tool's version and the driver module's version resource.
#pragma once

#include "tool.h"

namespace tool {

int PrintVersion(Context& context);

}  // namespace tool
