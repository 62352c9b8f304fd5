/*
 * Reads the environment at each call, so a changed ORVCAP_DRIVER counts from the next one.
 */
#include "plugin_paths.h"

#include <cstdlib>

#include "win16/host/host_module.h"

namespace orvcap_gst {

std::string DefaultDriverPath() {
  if (const char* env = std::getenv("ORVCAP_DRIVER"); env != nullptr && *env != '\0') return env;
  return win16::HostModulePath("orvcap.drv");
}

}  // namespace orvcap_gst
