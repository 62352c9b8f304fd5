/*
 * Gets the media writers' object out of its module, turning a null result and its error text into
 * a host::Error.
 */
#include "writers/media_writers_loader.h"

#include "win16/host_module.h"

namespace writers {
namespace {

// Both loaders pass this one description, so they ask for the same symbols and the same interface
// version.
constexpr win16::HostModuleInterface kMediaInterface{
    "media writers", kMediaModuleVersionSymbol, kMediaModuleEntrySymbol, kMediaModuleInterfaceVersion, "the tool",
    "writers"};

}  // namespace

host::Expected<MediaWriters*> LoadMediaModule(const std::string& path) {
  std::string error;
  if (MediaWriters* object = win16::OpenHostModuleObject<MediaWriters>(path, kMediaInterface, error)) return object;
  return host::Error{error};
}

host::Expected<MediaWriters*> LoadMediaWriters() {
  std::string error;
  if (MediaWriters* object = win16::LoadHostModuleObject<MediaWriters>(kMediaModuleFile, kMediaInterface, error))
    return object;
  return host::Error{error};
}

}  // namespace writers
