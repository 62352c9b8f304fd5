// The version resource a driver module file carries, as `orvcap info` and `orvcap --version`
// print it.
#pragma once

#include <iosfwd>
#include <vector>

#include "host/expected.h"
#include "win16/kernel/loader.h"
#include "win16/kernel/version_info.h"

namespace tool {

// The strings of the module's version resource (none when it carries none), or why they cannot
// be read.
host::Expected<std::vector<win16::VersionString>> ReadModuleVersion(const win16::ModuleInfo& info);

// "version:" and one line per string of the resource, or why it cannot be read.
void PrintModuleVersion(std::ostream& out, const win16::ModuleInfo& info);

}  // namespace tool
