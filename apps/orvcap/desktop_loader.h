// The desktop module, loaded by the verbs that open windows (dialog, preview) when they first ask
// for it; no other verb loads it or the libraries it needs. It is found in the folder of the
// platform library (the tool's folder in a build, the module folder of an installed tree), and
// stays loaded until the process ends.
#pragma once

#include <string>

#include "desktop/desktop_module.h"
#include "host/expected.h"

namespace tool {

// The module's desktop; an error when the module is missing, cannot be loaded or is of another
// interface version.
host::Expected<desktop::Desktop*> LoadDesktop();

// Loads the module at `path` and checks its interface version (LoadDesktop's work, for tests).
host::Expected<desktop::Desktop*> LoadDesktopModule(const std::string& path);

}  // namespace tool
