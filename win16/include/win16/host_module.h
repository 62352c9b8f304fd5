// The host programs' own modules: shared objects installed beside the platform library (the
// tool's folder in a build, the module folder of an installed tree), each holding code and the
// libraries it needs that only some runs use (the desktop's windows, the media libraries). A
// module is loaded when it is first asked for and stays loaded until the process ends. It exports
// two C functions: its interface version, and the entry that gives its one object.
#pragma once

#include <mutex>
#include <string>

namespace win16 {

// What a loader expects of a module.
struct HostModuleInterface {
  const char* kind = "";           // what messages call it: "desktop" gives "the desktop module PATH"
  const char* versionSymbol = "";  // int(): the interface version the module was built with
  const char* entrySymbol = "";    // the entry, whose type the loader knows
  int version = 0;                 // the interface version the loader was built with
  const char* user = "";           // who needs that version, in messages: "the tool"
  const char* object = "";         // what its entry gives, in messages: "a desktop"
};

// The path of the module file `file` in the platform library's folder (the name alone where the
// dynamic loader cannot tell the library's path).
std::string HostModulePath(const std::string& file);

// Loads the module at `path` and checks its interface version; the address of its entry. Nullptr
// with one line in `error`, naming the module and its path, when it cannot be loaded, lacks either
// function or is of another version (its entry is then never called).
void* OpenHostModule(const std::string& path, const HostModuleInterface& interface, std::string& error);

// Loads the module at `path` (OpenHostModule) and calls its entry, an `Object* ()`: the module's
// one object, or nullptr with one line in `error` when it cannot be loaded or gives none.
template <class Object>
Object* OpenHostModuleObject(const std::string& path, const HostModuleInterface& interface, std::string& error) {
  auto* entry = reinterpret_cast<Object* (*)()>(OpenHostModule(path, interface, error));
  if (entry == nullptr) return nullptr;
  Object* object = entry();
  if (object == nullptr)
    error = std::string("the ") + interface.kind + " module " + path + " gave no " + interface.object;
  return object;
}

// The object of module file `file` in the platform library's folder (HostModulePath), loaded at
// the first call that succeeds and kept for the process; a failed load is tried again next time.
template <class Object>
Object* LoadHostModuleObject(const std::string& file, const HostModuleInterface& interface, std::string& error) {
  static std::mutex lock;
  static Object* loaded = nullptr;
  std::lock_guard held(lock);
  if (loaded == nullptr) loaded = OpenHostModuleObject<Object>(HostModulePath(file), interface, error);
  return loaded;
}

}  // namespace win16
