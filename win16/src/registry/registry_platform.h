// The platform's registry state, shared by the KERNEL calls and the host operations.
//
// The store is one for every process using the same file. It is taken from the file again
// whenever the file is not the one last read or written (another program replaced or rewrote
// it), before each read and each change. A change is made under a lock between processes on the
// file's current content and saved before the lock is let go, so that no process undoes what
// another stored.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "files/atomic_file.h"
#include "win16/registry/registry_store.h"

namespace win16 {

struct PlatformRegistry {
  std::mutex mutex;
  RegistryStore store;
  std::string path;     // empty: memory only
  std::string refusal;  // not empty: the file could not be read, and changes are refused
  FileIdentity seen;    // the file the store was last taken from or written to
  UniqueFd seenFile;    // that file, held open so that no later file gets its inode
  bool afresh = false;  // the store ignores what the file at `seen` holds
  std::map<HKEY, KeyPath> openKeys;
  HKEY nextHandle = 1;
};

PlatformRegistry& Registry();

// The key at `path`, or nullptr. A root key always exists: it is empty until something is stored
// under it.
const RegistryKey* FindKeyOrRoot(const RegistryStore& store, const KeyPath& path);

// Takes the store from its file when the file is not the one last read or written. Called with
// the mutex held, before every read.
void RefreshRegistryLocked(PlatformRegistry& r);
// Makes `path` the store's file and takes what it holds (or, afresh, ignores it).
bool UseRegistryFileLocked(PlatformRegistry& r, const std::string& path, bool afresh, std::string& error);

// Takes the lock between processes (held until `lock` closes) and the file's current content.
// False when the store refuses changes or the lock cannot be taken. Called right after
// RefreshRegistryLocked, under the same hold of the mutex: the file is taken again only once the
// lock is held.
bool BeginChangeLocked(PlatformRegistry& r, UniqueFd& lock, std::string& error);
// Clears what dead writers left and writes the store to its file, under the lock; when the write
// fails, the store is put back as the file has it.
bool SaveChangeLocked(PlatformRegistry& r, std::string& error);

// Applies `change` to the store's current content and writes the store to its file. `change`
// gives false when it changed nothing; then nothing is written. When the write fails or the store
// refuses changes, the store stays as the file has it. Called with the mutex held, right after
// RefreshRegistryLocked.
template <class Change>
bool ChangeRegistry(PlatformRegistry& r, Change change, std::string& error) {
  UniqueFd lock;
  if (!BeginChangeLocked(r, lock, error)) return false;
  if (!change(r.store)) return true;
  return SaveChangeLocked(r, error);
}

}  // namespace win16
