// A desktop module of an interface version the tool does not know: its entry must never be called.
#include <cstdlib>

#include "desktop/desktop_module.h"
#include "win16/host/host_module.h"

extern "C" int orvcap_desktop_interface_version() {
  return win16::HostModuleOf<desktop::Desktop>::kInterface.version + 1;
}

extern "C" desktop::Desktop* orvcap_desktop_instance() { std::abort(); }
