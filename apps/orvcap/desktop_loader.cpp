#include "desktop_loader.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <mutex>

namespace tool {
namespace {

// The platform library the tool links; the desktop module is installed beside it.
constexpr const char* kPlatformLibrary = "libwin16.so";

host::Expected<std::string> PlatformLibraryFolder() {
  void* platform = dlopen(kPlatformLibrary, RTLD_LAZY | RTLD_NOLOAD);
  if (platform == nullptr) return host::Error{std::string("the platform library is not loaded: ") + dlerror()};
  link_map* map = nullptr;
  int found = dlinfo(platform, RTLD_DI_LINKMAP, &map);
  std::string path = found == 0 && map != nullptr && map->l_name != nullptr ? map->l_name : "";
  dlclose(platform);
  if (path.empty()) return host::Error{"the folder of the platform library is not known"};
  return std::filesystem::path(path).parent_path().string();
}

std::string LoadError() {
  const char* error = dlerror();
  return error != nullptr ? error : "unknown error";
}

}  // namespace

host::Expected<desktop::Desktop*> LoadDesktopModule(const std::string& path) {
  const std::string what = "the desktop module " + path;
  // Never closed: the windowing libraries it loads keep state until the process ends.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return host::Error{what + " cannot be loaded: " + LoadError()};
  auto* version = reinterpret_cast<desktop::ModuleVersionFunction*>(dlsym(module, desktop::kModuleVersionSymbol));
  auto* entry = reinterpret_cast<desktop::ModuleEntryFunction*>(dlsym(module, desktop::kModuleEntrySymbol));
  if (version == nullptr || entry == nullptr) return host::Error{what + " is not a desktop module"};
  if (int found = version(); found != desktop::kModuleInterfaceVersion) {
    return host::Error{what + " is of interface version " + std::to_string(found) + ", the tool needs " +
                       std::to_string(desktop::kModuleInterfaceVersion)};
  }
  desktop::Desktop* instance = entry();
  if (instance == nullptr) return host::Error{what + " gave no desktop"};
  return instance;
}

host::Expected<desktop::Desktop*> LoadDesktop() {
  static std::mutex lock;
  static desktop::Desktop* loaded = nullptr;
  std::lock_guard<std::mutex> held(lock);
  if (loaded != nullptr) return loaded;
  auto folder = PlatformLibraryFolder();
  if (!folder) return folder.error();
  auto desktop = LoadDesktopModule((std::filesystem::path(*folder) / desktop::kModuleFile).string());
  if (desktop) loaded = *desktop;
  return desktop;
}

}  // namespace tool
