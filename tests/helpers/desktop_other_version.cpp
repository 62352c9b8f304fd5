// A desktop module of an interface version the tool does not know: its entry must never be called.
#include <cstdlib>

#include "desktop/desktop_module.h"

extern "C" __attribute__((visibility("default"))) int orvcap_desktop_interface_version() {
  return desktop::kModuleInterfaceVersion + 1;
}

extern "C" __attribute__((visibility("default"))) desktop::Desktop* orvcap_desktop_instance() { std::abort(); }
