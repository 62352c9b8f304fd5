// The module loader: loads a driver module file by path, runs its start-up code, calls into it
// under the entry lock, and unloads it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win16/files/bounded_file.h"
#include "win16/kernel/types.h"

namespace win16 {

// A module file, the driver's or its companion's, is some hundreds of kilobytes, a few megabytes
// when built with sanitizers: 64 MB is far beyond any.
constexpr FileKind kModuleFile{"", std::uint64_t{64} << 20};

struct ModuleInfo {
  std::string name;
  std::string description;
  unsigned heapSize = 0;
  std::vector<std::pair<unsigned, std::string>> exports;  // ordinal, name, from the module definition
  std::vector<std::string> dynamicExports;                // defined names of the dynamic symbol table
  std::vector<std::uint8_t> resources;                    // the compiled resource file it carries
  std::uint64_t entry = 0;  // the start-up code: the ELF entry point, from the load address
};

// Reads the module's information and resource sections and its dynamic symbol table from the file.
bool ReadModuleInfo(const std::string& path, ModuleInfo& info, std::string& error);

using DriverProcFn = LRESULT (*)(DWORD, HDRVR, UINT, LPARAM, LPARAM);
using DllEntryPointFn = WORD (*)(DWORD, WORD, WORD, WORD, DWORD, WORD);
using WepFn = INT16 (*)(INT16);
using InterruptEventFn = void (*)();

class LoadedModule {
 public:
  // Loads the module, sets up its data segment and local heap through its start-up code and
  // attaches it (DLLENTRYPOINT). Gives nullptr with a one-line reason on failure.
  static std::unique_ptr<LoadedModule> Load(const std::string& path, std::string& error);
  // Detaches the module, runs WEP, drops its far procedures and data segment, and unloads it.
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  const ModuleInfo& Info() const { return info_; }
  const std::string& Path() const { return path_; }
  HINSTANCE Instance() const { return instance_; }
  // Calls DRIVERPROC under the entry lock.
  LRESULT DriverProc(DWORD dwDriverID, HDRVR hDriver, UINT uMsg, LPARAM lParam1, LPARAM lParam2);
  // The address of an export, or nullptr.
  void* Export(const char* name) const;

 private:
  LoadedModule() = default;
  std::string path_;
  ModuleInfo info_;
  void* handle_ = nullptr;
  HINSTANCE instance_ = 0;
  DriverProcFn driverProc_ = nullptr;
  DllEntryPointFn dllEntryPoint_ = nullptr;
  WepFn wep_ = nullptr;
  bool registered_ = false;
};

constexpr DWORD DLL_PROCESS_DETACH = 0, DLL_PROCESS_ATTACH = 1;

// Module files by name. The loader records each module it loads before the module's start-up
// runs, so that the platform can find a loaded module, and the companions beside it, by its file
// name (as ThunkConnect16 does). A host that runs a module's code without the loader may record it
// itself.
void RegisterModuleFile(const std::string& path);
void UnregisterModuleFile(const std::string& path);
// The path of the recorded module whose file name (the last path component) is `fileName`,
// compared without regard to case; "" when there is none.
std::string FindModuleFile(std::string_view fileName);

}  // namespace win16
