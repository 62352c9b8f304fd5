// The host programs' own modules: shared objects installed beside the platform library (the
// tool's folder in a build, the module folder of an installed tree), each holding code and the
// libraries it needs that only some runs use (the desktop's windows, the media libraries). A
// module is loaded when it is first asked for and stays loaded until the process ends. It exports
// two C functions: its interface version, and the entry that gives its one object.
//
// A module's interface header says all of that once, after the classes it declares:
//
//   WIN16_HOST_MODULE_INTERFACE(writers::MediaWriters, orvcap_media_writers, 2, "media writers", "the tool",
//                               "writers");
//
// names the file orvcap_media_writers.so, its functions orvcap_media_writers_interface_version and
// orvcap_media_writers_instance, the interface version, and the words of the loader's messages.
// The module defines the two functions with WIN16_HOST_MODULE_EXPORTS(orvcap_media_writers,
// Implementation), and a host loads it with LoadHostModuleObject<writers::MediaWriters>.
#pragma once

#include <mutex>
#include <string>
#include <type_traits>

namespace win16 {

// What a loader expects of a module.
struct HostModuleInterface {
  const char* file = "";           // the module's file in the platform library's folder
  const char* kind = "";           // what messages call it: "desktop" gives "the desktop module PATH"
  const char* versionSymbol = "";  // int(): the interface version the module was built with
  const char* entrySymbol = "";    // the entry, whose type the loader knows
  int version = 0;                 // the interface version the loader was built with
  const char* user = "";           // who needs that version, in messages: "the tool"
  const char* object = "";         // what its entry gives, in messages: "a desktop"
};

// The interface of the module whose one object is an `Object`, as `kInterface`: given by
// WIN16_HOST_MODULE_INTERFACE in the header that declares `Object`.
template <class Object>
struct HostModuleOf;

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
Object* OpenHostModuleObject(const std::string& path, std::string& error) {
  const HostModuleInterface& interface = HostModuleOf<Object>::kInterface;
  auto* entry = reinterpret_cast<Object* (*)()>(OpenHostModule(path, interface, error));
  if (entry == nullptr) return nullptr;
  Object* object = entry();
  if (object == nullptr)
    error = std::string("the ") + interface.kind + " module " + path + " gave no " + interface.object;
  return object;
}

// The object of the module file in the platform library's folder (HostModulePath), loaded at the
// first call that succeeds and kept for the process; a failed load is tried again next time.
template <class Object>
Object* LoadHostModuleObject(std::string& error) {
  static std::mutex lock;
  static Object* loaded = nullptr;
  std::lock_guard held(lock);
  if (loaded == nullptr)
    loaded = OpenHostModuleObject<Object>(HostModulePath(HostModuleOf<Object>::kInterface.file), error);
  return loaded;
}

}  // namespace win16

// Declares, at file scope after `Object`'s class, the module `prefix`.so: its two functions
// prefix_interface_version and prefix_instance, and win16::HostModuleOf<Object> with its interface
// version (raised whenever the interface changes; a module of another version is refused) and the
// words of the loader's messages (HostModuleInterface).
#define WIN16_HOST_MODULE_INTERFACE(Object, prefix, version, kind, user, object)                        \
  extern "C" __attribute__((visibility("default"))) int prefix##_interface_version();                   \
  /* NOLINTNEXTLINE(bugprone-macro-parentheses): Object is a type */                                    \
  extern "C" __attribute__((visibility("default"))) Object* prefix##_instance();                        \
  template <>                                                                                           \
  struct win16::HostModuleOf<Object> {                                                                  \
    static constexpr win16::HostModuleInterface kInterface{                                             \
        #prefix ".so", kind, #prefix "_interface_version", #prefix "_instance", version, user, object}; \
  }

// Defines, in the module `prefix`.so, the two functions its interface header declared: the
// interface version the module is built with, and the entry that gives its one `Implementation`.
#define WIN16_HOST_MODULE_EXPORTS(prefix, Implementation)                                                 \
  extern "C" int prefix##_interface_version() {                                                           \
    return win16::HostModuleOf<std::remove_pointer_t<decltype(prefix##_instance())>>::kInterface.version; \
  }                                                                                                       \
  extern "C" decltype(prefix##_instance()) prefix##_instance() {                                          \
    static Implementation module;                                                                         \
    return &module;                                                                                       \
  }
