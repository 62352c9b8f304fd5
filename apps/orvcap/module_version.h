// The version resource a driver module file carries, as `orvcap info` and `orvcap --version`
// print it.
#pragma once

#include <iosfwd>

#include "win16/loader.h"

namespace tool {

// "version:" and one line per string of the resource, or why it cannot be read.
void PrintModuleVersion(std::ostream& out, const win16::ModuleInfo& info);

}  // namespace tool
