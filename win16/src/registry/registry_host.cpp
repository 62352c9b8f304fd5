/*
 * Works on the registry by full key path, on the same store that the handle-based calls use. An
 * operation first checks its path, then takes the mutex and refreshes the store from its file.
 * Reads copy their answer out before the mutex is let go. Changes go through ChangeRegistry, which
 * may take the file again once it holds the lock between processes, so a change's lambda repeats
 * the checks made before it.
 */
#include "win16/registry/registry_host.h"

#include <cstdlib>
#include <utility>

#include "kernel/platform_parts.h"
#include "registry/registry_platform.h"

namespace win16 {
namespace {

constexpr const char* kRegistryFolder = "orvcap";
constexpr const char* kRegistryFileName = "registry.reg";

// A full key path whose first component names a root, the root spelled as the store spells it.
bool ParseFullPath(std::string_view keyPath, KeyPath& path, RegistryOutcome& outcome) {
  if (SplitKeyPath(keyPath, path)) {
    if (const char* root = FindRootKeyName(path.front())) {
      // The root's spelling is replaced first, so the limits are checked on the path as it will be
      // stored.
      path.front() = root;
      if (const char* why = KeyPathBeyondLimits(path)) {
        outcome = {ERROR_INVALID_PARAMETER, why};
        return false;
      }
      return true;
    }
  }
  outcome = {ERROR_INVALID_PARAMETER, "not a key path under a root key: " + std::string(keyPath)};
  return false;
}

RegistryOutcome MissingKey(std::string_view keyPath) {
  return {ERROR_FILE_NOT_FOUND, "no such key: " + std::string(keyPath)};
}

std::string Getenv(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? std::string() : std::string(v);
}

}  // namespace

const RegistryKey* FindKeyOrRoot(const RegistryStore& store, const KeyPath& path) {
  static const RegistryKey kEmptyRoot;
  const RegistryKey* key = store.FindKey(path);
  // A single component missing from the store is taken for an empty root, so callers must pass
  // paths whose first part is already known to be a root. The result may be this shared constant,
  // which is why changes go through CreateKey or FindKey instead.
  return key == nullptr && path.size() == 1 ? &kEmptyRoot : key;
}

PlatformRegistry& Registry() {
  static PlatformRegistry r;
  return r;
}

bool UseRegistryFile(const std::string& path, RegistryStart start, std::string& error) {
  PlatformRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  return UseRegistryFileLocked(r, path, start == RegistryStart::Afresh, error);
}

void UseMemoryRegistry() {
  PlatformRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  r.path.clear();
  r.refusal.clear();
  r.store.Clear();
  r.seen = FileIdentity{};
  r.seenFile.Reset();
  r.afresh = false;
  // Open handles are dropped, but nextHandle runs on, so an old number is not given out again at
  // once. UseRegistryFile, by contrast, leaves handles open.
  r.openKeys.clear();
}

// An empty store in memory, as a process starts with.
void detail::ResetRegistryStore() { UseMemoryRegistry(); }

std::string RegistryFile() {
  std::lock_guard lock(Registry().mutex);
  return Registry().path;
}

std::string RegistryRefusal() {
  PlatformRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  // Another program may have repaired or broken the file since, which changes the refusal.
  RefreshRegistryLocked(r);
  return r.refusal;
}

std::string DefaultRegistryPath() {
  std::string base = Getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME such as "conf" counts as unset. With HOME "/home/u" the base is
  // then "/home/u/.config"; without HOME there is no default and the path is empty.
  if (base.empty() || base.front() != '/') {
    std::string home = Getenv("HOME");
    if (home.empty()) return {};
    base = home + "/.config";
  }
  return base + "/" + kRegistryFolder + "/" + kRegistryFileName;
}

std::string ChooseRegistryPath(const std::string& option) {
  if (!option.empty()) return option;
  if (std::string env = Getenv("ORVCAP_REGISTRY"); !env.empty()) return env;
  return DefaultRegistryPath();
}

RegistryOutcome RegistryCreateKey(std::string_view keyPath) {
  RegistryOutcome outcome;
  KeyPath path;
  if (!ParseFullPath(keyPath, path, outcome)) return outcome;
  PlatformRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  RefreshRegistryLocked(r);
  // A key already there needs neither the lock between processes nor a save.
  if (r.store.FindKey(path) != nullptr) return outcome;
  auto change = [&](RegistryStore& s) {
    // Asked again because another process may have made the key before the lock was taken; false
    // then skips the write.
    if (s.FindKey(path) != nullptr) return false;
    s.CreateKey(path);
    return true;
  };
  if (!ChangeRegistry(r, change, outcome.message)) outcome.code = ERROR_CANTWRITE;
  return outcome;
}

RegistryOutcome RegistrySetValue(std::string_view keyPath, std::string_view name, DWORD type,
                                 std::span<const std::uint8_t> data) {
  RegistryOutcome outcome;
  KeyPath path;
  if (!ParseFullPath(keyPath, path, outcome)) return outcome;
  if (!IsUsableValueName(name)) return {ERROR_INVALID_PARAMETER, "the value name holds a control character"};
  if (const char* why = ValueBeyondLimits(name, data.size())) return {ERROR_INVALID_PARAMETER, why};
  PlatformRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  RefreshRegistryLocked(r);
  if (FindKeyOrRoot(r.store, path) == nullptr) return MissingKey(keyPath);
  auto change = [&](RegistryStore& s) {
    if (FindKeyOrRoot(s, path) == nullptr) {
      // ChangeRegistry gives true when the lambda returns false, so this outcome survives and is
      // not turned into ERROR_CANTWRITE.
      outcome = MissingKey(keyPath);
      return false;
    }
    // Only a root with nothing stored under it can still be absent here, and CreateKey adds it.
    // SetValue's answer decides whether the file is written.
    return s.CreateKey(path).SetValue(name, type, data);
  };
  if (!ChangeRegistry(r, change, outcome.message)) outcome.code = ERROR_CANTWRITE;
  return outcome;
}

RegistryOutcome RegistryDeleteValues(std::string_view keyPath, std::span<const std::string> names, bool mustExist) {
  RegistryOutcome outcome;
  KeyPath path;
  if (!ParseFullPath(keyPath, path, outcome)) return outcome;
  PlatformRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  RefreshRegistryLocked(r);
  if (FindKeyOrRoot(r.store, path) == nullptr) return MissingKey(keyPath);
  auto change = [&](RegistryStore& s) {
    const RegistryKey* key = FindKeyOrRoot(s, path);
    if (key == nullptr) {
      outcome = MissingKey(keyPath);
      return false;
    }
    // All names are checked before the first deletion, so the call deletes all or nothing: for "a"
    // and "b" with only "a" stored, it fails and "a" stays. Without mustExist, missing names are
    // passed over.
    if (mustExist) {
      for (const std::string& name : names) {
        if (key->FindValue(name) == nullptr) {
          outcome = {ERROR_FILE_NOT_FOUND, "no such value: " + name};
          return false;
        }
      }
    }
    RegistryKey* k = s.FindKey(path);  // a root with nothing stored under it has no values to delete
    bool changed = false;
    // DeleteValue stands left of the ||; the other way round, the first deletion would
    // short-circuit the rest.
    for (const std::string& name : names) changed = (k != nullptr && k->DeleteValue(name)) || changed;
    return changed;
  };
  if (!ChangeRegistry(r, change, outcome.message)) outcome.code = ERROR_CANTWRITE;
  return outcome;
}

namespace {

// Whether the value of `name` in `key` holds what `held` says: that type and data, or nothing.
bool Holds(const RegistryKey* key, std::string_view name, const std::optional<RegistryValue>& held) {
  const RegistryValue* value = key == nullptr ? nullptr : key->FindValue(name);
  // When either side is absent, they match only if both are.
  if (value == nullptr || !held) return value == nullptr && !held;
  return value->type == held->type && value->data == held->data;
}

}  // namespace

RegistryOutcome RegistryRestoreValues(std::string_view keyPath, std::span<const RegistryValueRestore> values) {
  RegistryOutcome outcome;
  KeyPath path;
  if (!ParseFullPath(keyPath, path, outcome)) return outcome;
  PlatformRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  RefreshRegistryLocked(r);
  auto change = [&](RegistryStore& s) {
    RegistryKey* key = s.FindKey(path);
    // A key that is gone is not made again, and the call still succeeds.
    if (key == nullptr) return false;
    bool changed = false;
    for (const RegistryValueRestore& v : values) {
      // Undoes a change only where its result still stands. With before 1 and after 2, a stored 2
      // goes back to 1, while a stored 3, set by someone else since, is kept. A value that already
      // equals `before` needs no write.
      if (!Holds(key, v.name, v.after) || Holds(key, v.name, v.before)) continue;
      changed =
          (v.before ? key->SetValue(v.name, v.before->type, v.before->data) : key->DeleteValue(v.name)) || changed;
    }
    return changed;
  };
  if (!ChangeRegistry(r, change, outcome.message)) outcome.code = ERROR_CANTWRITE;
  return outcome;
}

// Reads from the key at `keyPath` under the store's lock: `read` gets the key and gives the
// answer; nothing when the path is not a key path or names no key.
template <class Read>
auto ReadKey(std::string_view keyPath, Read read) -> decltype(read(std::declval<const RegistryKey&>())) {
  RegistryOutcome ignored;
  KeyPath path;
  if (!ParseFullPath(keyPath, path, ignored)) return std::nullopt;
  PlatformRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  RefreshRegistryLocked(r);
  const RegistryKey* key = FindKeyOrRoot(r.store, path);
  if (key == nullptr) return std::nullopt;
  // `read` runs under the mutex and must return copies, since pointers into the store last only
  // until its next change or refresh. Its result must be an optional, as the failures above return
  // nullopt.
  return read(*key);
}

std::optional<RegistryValue> RegistryGetValue(std::string_view keyPath, std::string_view name) {
  return ReadKey(keyPath, [&](const RegistryKey& key) -> std::optional<RegistryValue> {
    const RegistryValue* value = key.FindValue(name);
    if (value == nullptr) return std::nullopt;
    return *value;
  });
}

bool RegistryKeyExists(std::string_view keyPath) {
  return ReadKey(keyPath, [](const RegistryKey&) -> std::optional<bool> { return true; }).has_value();
}

std::optional<std::vector<RegistryValue>> RegistryListValues(std::string_view keyPath) {
  return ReadKey(keyPath,
                 [](const RegistryKey& key) -> std::optional<std::vector<RegistryValue>> { return key.Values(); });
}

std::optional<std::vector<std::string>> RegistryListSubkeys(std::string_view keyPath) {
  return ReadKey(keyPath, [](const RegistryKey& key) -> std::optional<std::vector<std::string>> {
    std::vector<std::string> names;
    for (const RegistryKey& sub : key.Subkeys()) names.emplace_back(sub.Name());
    return names;
  });
}

RegistryOutcome SaveRegistry() {
  PlatformRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  RefreshRegistryLocked(r);
  RegistryOutcome outcome;
  // Answering true without changing anything forces a write, so the file is made even if it did
  // not exist. A store in memory only succeeds without writing.
  if (!ChangeRegistry(
          r, [](RegistryStore&) { return true; }, outcome.message))
    outcome.code = ERROR_CANTWRITE;
  return outcome;
}

RegistryStore RegistrySnapshot() {
  PlatformRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  RefreshRegistryLocked(r);
  // The copy is complete before the mutex is let go, so the caller can read it without a lock.
  return r.store;
}

std::size_t OpenRegistryKeyCount() {
  std::lock_guard lock(Registry().mutex);
  return Registry().openKeys.size();
}

}  // namespace win16
