#include "win16/host/host_module.h"

#include <dlfcn.h>

#include <filesystem>

namespace win16 {
namespace {

using VersionFunction = int();

std::string LoadError() {
  const char* error = dlerror();
  return error != nullptr ? error : "unknown error";
}

}  // namespace

std::string HostModulePath(const std::string& file) {
  // This function's own address lies in the platform library, whose path the dynamic loader knows.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&HostModulePath), &info) == 0 || info.dli_fname == nullptr) return file;
  return (std::filesystem::path(info.dli_fname).parent_path() / file).string();
}

void* OpenHostModule(const std::string& path, const HostModuleInterface& interface, std::string& error) {
  const std::string what = std::string("the ") + interface.kind + " module " + path;
  // Never closed: the libraries a module loads may keep state until the process ends.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    error = what + " cannot be loaded: " + LoadError();
    return nullptr;
  }
  auto* version = reinterpret_cast<VersionFunction*>(dlsym(module, interface.versionSymbol));
  void* entry = dlsym(module, interface.entrySymbol);
  if (version == nullptr || entry == nullptr) {
    error = what + " is not a " + interface.kind + " module";
    return nullptr;
  }
  if (int found = version(); found != interface.version) {
    error = what + " is of interface version " + std::to_string(found) + ", " + interface.user + " needs " +
            std::to_string(interface.version);
    return nullptr;
  }
  return entry;
}

}  // namespace win16
