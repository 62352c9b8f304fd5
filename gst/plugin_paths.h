// Where the plugin finds the driver module: in the platform library's folder, which is the
// tool's folder in a build and the module folder of an installed tree.
#pragma once

#include <string>

namespace orvcap_gst {

// ORVCAP_DRIVER when set and not empty; else orvcap.drv in the folder of the platform library the
// plugin runs with (win16::HostModulePath).
std::string DefaultDriverPath();

}  // namespace orvcap_gst
