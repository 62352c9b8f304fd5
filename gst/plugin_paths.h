// Where the plugin finds the driver module: beside the tool in a build, in the module folder of
// the installed tree the plugin belongs to.
#pragma once

#include <string>

namespace orvcap_gst {

// ORVCAP_DRIVER when set and not empty; else orvcap.drv of the build the plugin was built in when
// the plugin is that build's file, or of the installed tree the plugin is installed in.
std::string DefaultDriverPath();

}  // namespace orvcap_gst
