#include "desktop_loader.h"

#include <mutex>

#include "win16/host_module.h"

namespace tool {
namespace {

constexpr win16::HostModuleInterface kDesktopInterface{"desktop", desktop::kModuleVersionSymbol,
                                                       desktop::kModuleEntrySymbol, desktop::kModuleInterfaceVersion,
                                                       "the tool"};

}  // namespace

host::Expected<desktop::Desktop*> LoadDesktopModule(const std::string& path) {
  std::string error;
  auto* entry = reinterpret_cast<desktop::ModuleEntryFunction*>(win16::OpenHostModule(path, kDesktopInterface, error));
  if (entry == nullptr) return host::Error{error};
  desktop::Desktop* instance = entry();
  if (instance == nullptr) return host::Error{"the desktop module " + path + " gave no desktop"};
  return instance;
}

host::Expected<desktop::Desktop*> LoadDesktop() {
  static std::mutex lock;
  static desktop::Desktop* loaded = nullptr;
  std::lock_guard<std::mutex> held(lock);
  if (loaded != nullptr) return loaded;
  auto desktop = LoadDesktopModule(win16::HostModulePath(desktop::kModuleFile));
  if (desktop) loaded = *desktop;
  return desktop;
}

}  // namespace tool
