#include "writers/media_writers_loader.h"

#include <mutex>

#include "win16/host_module.h"

namespace writers {
namespace {

constexpr win16::HostModuleInterface kMediaInterface{"media writers", kMediaModuleVersionSymbol,
                                                     kMediaModuleEntrySymbol, kMediaModuleInterfaceVersion, "the tool"};

}  // namespace

host::Expected<MediaWriters*> LoadMediaModule(const std::string& path) {
  std::string error;
  auto* entry = reinterpret_cast<MediaModuleEntryFunction*>(win16::OpenHostModule(path, kMediaInterface, error));
  if (entry == nullptr) return host::Error{error};
  MediaWriters* instance = entry();
  if (instance == nullptr) return host::Error{"the media writers module " + path + " gave no writers"};
  return instance;
}

host::Expected<MediaWriters*> LoadMediaWriters() {
  static std::mutex lock;
  static MediaWriters* loaded = nullptr;
  std::lock_guard<std::mutex> held(lock);
  if (loaded != nullptr) return loaded;
  auto writers = LoadMediaModule(win16::HostModulePath(kMediaModuleFile));
  if (writers) loaded = *writers;
  return writers;
}

}  // namespace writers
