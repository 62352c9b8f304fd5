// The module's code linked into a test binary, started as a load starts it: from the data segment
// its file holds, not from what an earlier test left in it. For binaries that link orvcap_core.
#pragma once

#include "state/module_data.h"
#include "driver/startup.h"

namespace orvcap_test {

// Copied before any test runs: the data segment is constant-initialised, so this copy is the
// image as the module's file holds it.
inline const ModuleDataSegment kModuleImage = ModuleData;

// Puts the image back into the data segment and runs the module's start-up code; gives the
// instance handle, or 0 when the start-up failed.
inline HINSTANCE StartModule() {
  ModuleData = kModuleImage;
  return ModuleEntry();
}

}  // namespace orvcap_test
