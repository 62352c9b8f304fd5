// The platform's registry state, shared by the KERNEL calls and the host operations.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "win16/registry_store.h"

namespace win16 {

struct PlatformRegistry {
  std::mutex mutex;
  RegistryStore store;
  std::string path;      // empty: memory only
  std::string refusal;   // not empty: the file could not be read, and changes are refused
  std::map<HKEY, KeyPath> openKeys;
  HKEY nextHandle = 1;
};

PlatformRegistry& Registry();

// The key at `path`, or nullptr. A root key always exists: it is empty until something is stored
// under it.
const RegistryKey* FindKeyOrRoot(const RegistryStore& store, const KeyPath& path);

// Applies `change` to the store and writes the store to its file; when the write fails or the
// store refuses changes, the store is put back as it was. Called with the mutex held.
template <class Change>
bool ChangeRegistry(PlatformRegistry& r, Change change, std::string& error);

bool SaveRegistryLocked(PlatformRegistry& r, std::string& error);

template <class Change>
bool ChangeRegistry(PlatformRegistry& r, Change change, std::string& error) {
  if (!r.refusal.empty()) {
    error = "the registry takes no changes: " + r.refusal;
    return false;
  }
  RegistryStore before = r.store;
  change(r.store);
  if (r.store == before) return true;
  if (SaveRegistryLocked(r, error)) return true;
  r.store = std::move(before);
  return false;
}

}  // namespace win16
