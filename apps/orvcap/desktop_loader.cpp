/*
 * Opens the desktop module through the platform's host module loader, either at a given path or by
 * its own file name, and turns the loader's error text into a host::Error when no object comes
 * back.
 */
#include "desktop_loader.h"

#include "win16/host_module.h"

namespace tool {
namespace {

// Both functions pass this same description, so they ask for the same symbols and interface
// version.
constexpr win16::HostModuleInterface kDesktopInterface{
    "desktop", desktop::kModuleVersionSymbol, desktop::kModuleEntrySymbol, desktop::kModuleInterfaceVersion, "the tool",
    "desktop"};

}  // namespace

host::Expected<desktop::Desktop*> LoadDesktopModule(const std::string& path) {
  std::string error;
  if (desktop::Desktop* object = win16::OpenHostModuleObject<desktop::Desktop>(path, kDesktopInterface, error))
    return object;
  return host::Error{error};
}

host::Expected<desktop::Desktop*> LoadDesktop() {
  std::string error;
  if (desktop::Desktop* object =
          win16::LoadHostModuleObject<desktop::Desktop>(desktop::kModuleFile, kDesktopInterface, error))
    return object;
  return host::Error{error};
}

}  // namespace tool
