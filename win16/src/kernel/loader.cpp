#include "win16/kernel/loader.h"

#include <dlfcn.h>
#include <link.h>

#include "win16/kernel/entry_lock.h"
#include "win16/kernel/far_proc.h"
#include "win16/kernel/kernel.h"
#include "win16/kernel/resources.h"

namespace win16 {
namespace {

using StartupFn = HINSTANCE (*)();

// The module's start-up code is its ELF entry point, as a 16-bit module's is the entry of its
// header: not an export, found from the file header and the load address.
StartupFn FindStartup(void* handle, std::uint64_t entry) {
  if (entry == 0) return nullptr;
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the load address plus the entry offset is the code's address
  return reinterpret_cast<StartupFn>(map->l_addr + entry);
}

}  // namespace

std::unique_ptr<LoadedModule> LoadedModule::Load(const std::string& path, std::string& error) {
  std::unique_ptr<LoadedModule> module(new LoadedModule);
  module->path_ = path;
  if (!ReadModuleInfo(path, module->info_, error)) return nullptr;
  std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  module->handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module->handle_ == nullptr) {
    const char* why = dlerror();
    error = "cannot load " + path + ": " + (why ? why : "unknown reason");
    return nullptr;
  }
  module->driverProc_ = reinterpret_cast<DriverProcFn>(module->Export("DRIVERPROC"));
  module->dllEntryPoint_ = reinterpret_cast<DllEntryPointFn>(module->Export("DLLENTRYPOINT"));
  module->wep_ = reinterpret_cast<WepFn>(module->Export("WEP"));
  StartupFn startup = FindStartup(module->handle_, module->info_.entry);
  if (module->driverProc_ == nullptr || module->dllEntryPoint_ == nullptr || module->wep_ == nullptr ||
      startup == nullptr) {
    error = path + " is not a driver module (DRIVERPROC, DLLENTRYPOINT, WEP or the entry point missing)";
    return nullptr;
  }
  ModuleEntry entry;
  RegisterModuleFile(path);
  module->registered_ = true;
  module->instance_ = startup();
  if (module->instance_ == 0) {
    error = path + ": the module's data segment could not be set up";
    return nullptr;
  }
  WORD heap = static_cast<WORD>(module->info_.heapSize);
  if (module->dllEntryPoint_(DLL_PROCESS_ATTACH, module->instance_, module->instance_, heap, 0, 0) == 0) {
    error = path + ": the module refused to attach (DLLENTRYPOINT answered 0)";
    module->dllEntryPoint_ = nullptr;  // nothing to detach
    return nullptr;
  }
  return module;
}

LoadedModule::~LoadedModule() {
  if (handle_ == nullptr) return;
  {
    ModuleEntry entry;
    if (instance_ != 0) {
      if (dllEntryPoint_ != nullptr) {
        dllEntryPoint_(DLL_PROCESS_DETACH, instance_, instance_, static_cast<WORD>(info_.heapSize), 0, 0);
      }
      if (wep_ != nullptr) wep_(0);
      FreeFarProcs(instance_);
      LocalRelease();
      UnregisterModuleResources(instance_);
    }
  }
  if (registered_) UnregisterModuleFile(path_);
  dlclose(handle_);
}

LRESULT LoadedModule::DriverProc(DWORD dwDriverID, HDRVR hDriver, UINT uMsg, LPARAM lParam1, LPARAM lParam2) {
  ModuleEntry entry;
  return driverProc_(dwDriverID, hDriver, uMsg, lParam1, lParam2);
}

void* LoadedModule::Export(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

}  // namespace win16
