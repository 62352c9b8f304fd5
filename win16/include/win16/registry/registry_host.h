// The platform's registry as hosts see it: the one store behind RegOpenKey and its fellows, the
// file it lives in, and the operations a tool needs to set it up and look into it.
//
// The store is kept in a REGEDIT4 file (see registry_text.h) that every process using it shares.
// It is read when a host starts using it and again, before any read or change, whenever another
// program has replaced or rewritten it since. Each change is made to the file's current content
// under an exclusive lock between processes (the lock file ".NAME.lock" beside the file) and
// written before the lock is let go, atomically: a reader sees the old file or the new one,
// never a part of either, and two programs never undo each other's changes. Temporary files
// that a writer killed in the middle of a save left behind are removed by the next change.
//
// The file must be a regular file of at most kMaxRegistryFileSize bytes, and the store it holds
// no larger when written: a change that would write a larger file is refused, as is a file
// whose keys would be written larger (registry_text.h). A file that cannot be read or parsed is
// never overwritten: the store is then empty and refuses every change until the file is whole
// again or a host starts afresh. A file that this process may not write, or whose mode lets no
// one write it, is read and never replaced. Before any Use call the store is empty and lives in
// memory only.
//
// Key paths here are full paths whose first component names the root, as in the file:
// "HKEY_LOCAL_MACHINE\SOFTWARE\Name\VFW".
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win16/registry/registry_store.h"

namespace win16 {

// The largest registry file taken or written, in bytes: room for over two million values of a
// setting's size. The store takes a few times its file's size in memory, at most about eight
// (a file of nothing but keys one level below a root, or of values with names and data of a
// byte or two), so that no file can take more than about half a gigabyte.
inline constexpr std::size_t kMaxRegistryFileSize = std::size_t{64} << 20;

enum class RegistryStart {
  Load,    // take what the file holds (a missing file is an empty store)
  Afresh,  // the same for a file that reads whole; one that cannot be read or parsed is ignored,
           // and the next change replaces it
};

// Makes `path` the store's file. False when the file exists but cannot be read or parsed; then
// `error` is "path:line: what" (or "path: reason", e.g. "path: not a regular file"), the store is
// empty and refuses changes.
// Keys open at the time stay open and name the same paths in the new store. An empty path keeps
// the store in memory.
bool UseRegistryFile(const std::string& path, RegistryStart start, std::string& error);
// Whether starting afresh lets the next change replace the file at `path`: there is no file, or a
// regular file that this process may write, in a folder it may write.
bool RegistryFileReplaceable(const std::string& path);
// An empty store that is never written anywhere. Open keys are forgotten.
void UseMemoryRegistry();
// The store's file; empty while the store lives in memory only.
std::string RegistryFile();
// Why the store refuses changes; empty when it takes them.
std::string RegistryRefusal();

// $XDG_CONFIG_HOME/orvcap/registry.reg, or ~/.config/orvcap/registry.reg when XDG_CONFIG_HOME is
// unset, empty or not absolute. Empty when neither it nor HOME is known.
std::string DefaultRegistryPath();
// The file a tool uses: `option` (--registry FILE) when given, else ORVCAP_REGISTRY when set and
// not empty, else DefaultRegistryPath().
std::string ChooseRegistryPath(const std::string& option);

struct RegistryOutcome {
  LONG code = ERROR_SUCCESS;  // ERROR_FILE_NOT_FOUND, ERROR_INVALID_PARAMETER or ERROR_CANTWRITE
  std::string message;        // one line saying what went wrong
  explicit operator bool() const { return code == ERROR_SUCCESS; }
};

// Key paths, value names and data beyond the limits of registry_store.h are refused with
// ERROR_INVALID_PARAMETER.
//
// Creates the keys of the path that are missing; existing keys and values are not touched, and
// nothing is written when every key exists already.
RegistryOutcome RegistryCreateKey(std::string_view keyPath);
// Sets a value of an existing key.
RegistryOutcome RegistrySetValue(std::string_view keyPath, std::string_view name, DWORD type,
                                 std::span<const std::uint8_t> data);
// Deletes values of an existing key in one change. A name the key does not hold is skipped
// unless `mustExist`, when nothing is deleted and the answer is ERROR_FILE_NOT_FOUND.
RegistryOutcome RegistryDeleteValues(std::string_view keyPath, std::span<const std::string> names, bool mustExist);
// A value as a writer found it and as it left it, for putting back what the writer changed.
struct RegistryValueRestore {
  std::string name;
  std::optional<RegistryValue> before;  // nothing: the writer found no such value
  std::optional<RegistryValue> after;   // nothing: the writer left no such value
};
// Puts values of a key back as they were before a writer changed them, in one change under the
// lock: each value that still holds the type and data the writer left takes those it had before
// again (or is deleted where there was none); a value someone changed since is left as it is, and
// so is a key that no longer exists. Nothing is written when nothing is put back.
RegistryOutcome RegistryRestoreValues(std::string_view keyPath, std::span<const RegistryValueRestore> values);
std::optional<RegistryValue> RegistryGetValue(std::string_view keyPath, std::string_view name);
// Whether the key exists (a root always does), without copying anything out of the store.
bool RegistryKeyExists(std::string_view keyPath);
// A key's values in their order, or nothing when the key does not exist.
std::optional<std::vector<RegistryValue>> RegistryListValues(std::string_view keyPath);
// The names of a key's subkeys, or nothing when the key does not exist.
std::optional<std::vector<std::string>> RegistryListSubkeys(std::string_view keyPath);
// Writes the store to its file now, under the lock, as every change does (refused while the
// store refuses changes; nothing to do for a store in memory).
RegistryOutcome SaveRegistry();
// A copy of the whole store.
RegistryStore RegistrySnapshot();

// The values RegSetValueEx could not save (ERROR_CANTWRITE) since the process started, and why the
// last one failed: a host compares the count before and after a run to learn of lost settings.
struct RegistrySaveFailures {
  std::uint64_t count = 0;
  std::string lastReason;
};
RegistrySaveFailures ModuleRegistrySaveFailures();

// Number of keys opened with RegOpenKey and not closed yet.
std::size_t OpenRegistryKeyCount();

}  // namespace win16
