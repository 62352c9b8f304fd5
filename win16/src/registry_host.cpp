#include <utility>
#include <cstdlib>

#include "atomic_file.h"
#include "registry_platform.h"
#include "win16/registry_host.h"
#include "win16/registry_text.h"

namespace win16 {
namespace {

constexpr const char* kRegistryFolder = "orvcap";
constexpr const char* kRegistryFileName = "registry.reg";

// A full key path whose first component names a root, the root spelled as the store spells it.
bool ParseFullPath(std::string_view keyPath, KeyPath& path, RegistryOutcome& outcome) {
  if (SplitKeyPath(keyPath, path)) {
    if (const char* root = FindRootKeyName(path.front())) {
      path.front() = root;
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

// A root key exists even when nothing is stored under it, so a one-part path that is not found
// answers an empty key. The path must come from ParseFullPath, since this does not check that the
// part names a root.
const RegistryKey* FindKeyOrRoot(const RegistryStore& store, const KeyPath& path) {
  // Static, so that the pointer handed out stays valid after the return.
  static const RegistryKey kEmptyRoot;
  const RegistryKey* key = store.FindKey(path);
  return key == nullptr && path.size() == 1 ? &kEmptyRoot : key;
}

PlatformRegistry& Registry() {
  static PlatformRegistry r;
  return r;
}

bool SaveRegistryLocked(PlatformRegistry& r, std::string& error) {
  if (!r.refusal.empty()) {
    error = "the registry takes no changes: " + r.refusal;
    return false;
  }
  if (r.path.empty()) return true;
  return ReplaceFileAtomically(r.path, FormatRegistryText(r.store), error);
}

bool UseRegistryFile(const std::string& path, RegistryStart start, std::string& error) {
  PlatformRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  r.path = path;
  r.refusal.clear();
  r.store.Clear();
  if (start == RegistryStart::Afresh) return true;

  std::string text;
  bool missing = false;
  std::string readError;
  if (!ReadWholeFile(path, text, missing, readError)) {
    if (missing) return true;
    r.refusal = readError;
    error = readError;
    return false;
  }
  RegistryTextError textError;
  if (!ParseRegistryText(text, r.store, textError)) {
    r.refusal = path + ":" + std::to_string(textError.line) + ": " + textError.what;
    error = r.refusal;
    return false;
  }
  return true;
}

void UseMemoryRegistry() {
  PlatformRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  r.path.clear();
  r.refusal.clear();
  r.store.Clear();
  r.openKeys.clear();
}

std::string RegistryFile() {
  std::lock_guard lock(Registry().mutex);
  return Registry().path;
}

std::string RegistryRefusal() {
  std::lock_guard lock(Registry().mutex);
  return Registry().refusal;
}

std::string DefaultRegistryPath() {
  std::string base = Getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME counts as unset. With HOME=/home/u the result is then
  // /home/u/.config/orvcap/registry.reg, and without HOME it is empty.
  if (base.empty() || base.front() != '/') {
    std::string home = Getenv("HOME");
    if (home.empty()) return {};
    base = home + "/.config";
  }
  return base + "/" + kRegistryFolder + "/" + kRegistryFileName;
}

// The option wins over the environment variable, and that over the default. An empty answer is
// possible when the default has no folder to build on.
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
  if (r.store.FindKey(path) != nullptr) return outcome;
  if (!ChangeRegistry(r, [&](RegistryStore& s) { s.CreateKey(path); }, outcome.message)) {
    outcome.code = ERROR_CANTWRITE;
  }
  return outcome;
}

RegistryOutcome RegistrySetValue(std::string_view keyPath, std::string_view name, DWORD type,
                                 std::span<const std::uint8_t> data) {
  RegistryOutcome outcome;
  KeyPath path;
  if (!ParseFullPath(keyPath, path, outcome)) return outcome;
  if (!IsUsableValueName(name)) return {ERROR_INVALID_PARAMETER, "the value name holds a control character"};
  PlatformRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  if (FindKeyOrRoot(r.store, path) == nullptr) return MissingKey(keyPath);
  if (!ChangeRegistry(r, [&](RegistryStore& s) { s.CreateKey(path).SetValue(name, type, data); }, outcome.message)) {
    outcome.code = ERROR_CANTWRITE;
  }
  return outcome;
}

RegistryOutcome RegistryDeleteValues(std::string_view keyPath, std::span<const std::string> names, bool mustExist) {
  RegistryOutcome outcome;
  KeyPath path;
  if (!ParseFullPath(keyPath, path, outcome)) return outcome;
  PlatformRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  const RegistryKey* key = FindKeyOrRoot(r.store, path);
  if (key == nullptr) return MissingKey(keyPath);
  if (mustExist) {
    for (const std::string& name : names) {
      if (key->FindValue(name) == nullptr) return {ERROR_FILE_NOT_FOUND, "no such value: " + name};
    }
  }
  auto change = [&](RegistryStore& s) {
    if (RegistryKey* k = s.FindKey(path)) {
      for (const std::string& name : names) k->DeleteValue(name);
    }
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
  const RegistryKey* key = FindKeyOrRoot(r.store, path);
  if (key == nullptr) return std::nullopt;
  return read(*key);
}

std::optional<RegistryValue> RegistryGetValue(std::string_view keyPath, std::string_view name) {
  return ReadKey(keyPath, [&](const RegistryKey& key) -> std::optional<RegistryValue> {
    const RegistryValue* value = key.FindValue(name);
    // The caller gets nothing both for a missing key and for a missing value, and cannot tell them
    // apart.
    if (value == nullptr) return std::nullopt;
    return *value;
  });
}

std::optional<std::vector<RegistryValue>> RegistryListValues(std::string_view keyPath) {
  return ReadKey(keyPath, [](const RegistryKey& key) -> std::optional<std::vector<RegistryValue>> {
    return key.Values();
  });
}

std::optional<std::vector<std::string>> RegistryListSubkeys(std::string_view keyPath) {
  return ReadKey(keyPath, [](const RegistryKey& key) -> std::optional<std::vector<std::string>> {
    std::vector<std::string> names;
    // Only the names of the direct children are listed; a root with nothing stored gives an empty
    // list, not a missing one.
    for (const RegistryKey& sub : key.Subkeys()) names.push_back(sub.Name());
    return names;
  });
}

RegistryOutcome SaveRegistry() {
  PlatformRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  RegistryOutcome outcome;
  if (!SaveRegistryLocked(r, outcome.message)) outcome.code = ERROR_CANTWRITE;
  return outcome;
}

RegistryStore RegistrySnapshot() {
  std::lock_guard lock(Registry().mutex);
  return Registry().store;
}

std::size_t OpenRegistryKeyCount() {
  std::lock_guard lock(Registry().mutex);
  // Counts the handles held in memory, which the file does not affect, so no refresh is needed.
  return Registry().openKeys.size();
}

}  // namespace win16
