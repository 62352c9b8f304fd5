/*
 * Implements the registry calls that work on numeric key handles, over the store shared with the
 * path-based operations. A handle stands for a key path, not for a key object, so it outlives a
 * reload of the file; opening, querying and setting look the path up again and give
 * ERROR_KEY_DELETED when the key is gone. Each call works under the registry mutex, then lets it
 * go and traces the path and status it collected.
 */
#include "win16/registry/registry.h"

#include <cstring>
#include <span>

#include "registry/registry_platform.h"
#include "registry/registry_save_failures.h"
#include "win16/kernel/trace.h"

namespace win16 {
namespace {

constexpr HKEY kFirstHandle = 1;
constexpr HKEY kFirstRootHandle = HKEY_CLASSES_ROOT;  // open-key numbers stay below the roots

std::string_view Text(const char* s) { return s == nullptr ? std::string_view() : std::string_view(s); }

// The path of a root or of an open key; false for any other number.
bool PathOfKey(const PlatformRegistry& r, HKEY key, KeyPath& path) {
  if (const char* root = RootKeyName(key)) {
    path = {root};
    return true;
  }
  auto it = r.openKeys.find(key);
  if (it == r.openKeys.end()) return false;
  path = it->second;
  return true;
}

HKEY NewHandle(PlatformRegistry& r) {
  for (;;) {
    // Numbers run up to just below the root handles and then start over at 1, passing over those
    // still open. 0 is never given, so RegOpenKey can write it for a failed open.
    HKEY handle = r.nextHandle++;
    if (r.nextHandle >= kFirstRootHandle) r.nextHandle = kFirstHandle;
    if (!r.openKeys.contains(handle)) return handle;
  }
}

LONG OpenKeyLocked(PlatformRegistry& r, HKEY key, const char* subKey, HKEY* result, KeyPath& path, HKEY& opened) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  if (!PathOfKey(r, key, path)) return ERROR_INVALID_HANDLE;
  RefreshRegistryLocked(r);
  if (FindKeyOrRoot(r.store, path) == nullptr) return ERROR_KEY_DELETED;
  // A null or empty subKey opens a second handle to the same key, to be closed on its own.
  if (!Text(subKey).empty()) {
    KeyPath below;
    if (!SplitKeyPath(subKey, below)) return ERROR_FILE_NOT_FOUND;  // an empty component names no key
    const RegistryKey* k = FindKeyOrRoot(r.store, path);
    // `path` grows with each part found, so after a failure the trace shows how far the walk got:
    // for A then B with only A stored, it ends at A.
    for (const std::string& part : below) {
      k = k->FindSubkey(part);
      if (k == nullptr) return ERROR_FILE_NOT_FOUND;
      path.emplace_back(k->Name());  // as the store spells it
    }
  }
  opened = NewHandle(r);
  r.openKeys[opened] = path;
  return ERROR_SUCCESS;
}

LONG QueryValueLocked(PlatformRegistry& r, HKEY key, const char* name, DWORD* type, BYTE* data, DWORD* cbData,
                      KeyPath& path, DWORD& copied) {
  if (!PathOfKey(r, key, path)) return ERROR_INVALID_HANDLE;
  if (data != nullptr && cbData == nullptr) return ERROR_INVALID_PARAMETER;
  RefreshRegistryLocked(r);
  const RegistryKey* k = FindKeyOrRoot(r.store, path);
  if (k == nullptr) return ERROR_KEY_DELETED;
  const RegistryValue* value = k->FindValue(Text(name));
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  const auto size = static_cast<DWORD>(value->data.size());
  // Set before the size check, so the caller learns the type even with ERROR_MORE_DATA.
  if (type != nullptr) *type = value->type;
  if (data != nullptr) {
    // A buffer too small is left untouched: 4 bytes stored and room for 2 gives ERROR_MORE_DATA
    // with *cbData at 4. With no buffer at all, the size is reported as a success.
    if (size > *cbData) {
      *cbData = size;
      return ERROR_MORE_DATA;
    }
    if (size != 0) std::memcpy(data, value->data.data(), size);
    // Stays 0 unless bytes were copied, which keeps the trace from reading a buffer this call did
    // not fill.
    copied = size;
  }
  if (cbData != nullptr) *cbData = size;
  return ERROR_SUCCESS;
}

LONG SetValueLocked(PlatformRegistry& r, HKEY key, const char* name, DWORD type, const BYTE* data, DWORD cbData,
                    KeyPath& path, std::string& error) {
  if (!PathOfKey(r, key, path)) return ERROR_INVALID_HANDLE;
  // Bad arguments are turned down before the file is looked at. Null data is accepted only with a
  // count of 0 and stores an empty value.
  if (!IsUsableValueName(Text(name)) || (data == nullptr && cbData != 0)) return ERROR_INVALID_PARAMETER;
  if (ValueBeyondLimits(Text(name), cbData) != nullptr) return ERROR_INVALID_PARAMETER;
  RefreshRegistryLocked(r);
  if (FindKeyOrRoot(r.store, path) == nullptr) return ERROR_KEY_DELETED;
  std::span<const std::uint8_t> bytes(data, data == nullptr ? 0 : cbData);
  LONG status = ERROR_SUCCESS;
  auto change = [&](RegistryStore& s) {
    if (FindKeyOrRoot(s, path) == nullptr) {
      // The key may have vanished when the file was taken again under the lock. ChangeRegistry
      // still gives true, so this status is what the caller gets.
      status = ERROR_KEY_DELETED;
      return false;
    }
    return s.CreateKey(path).SetValue(Text(name), type, bytes);
  };
  return ChangeRegistry(r, change, error) ? status : ERROR_CANTWRITE;
}

}  // namespace
}  // namespace win16

using win16::KeyPath;
using win16::PlatformRegistry;

LONG RegOpenKey(HKEY key, const char* subKey, HKEY* result) {
  PlatformRegistry& r = win16::Registry();
  KeyPath path;
  HKEY opened = 0;
  LONG status;
  {
    std::lock_guard lock(r.mutex);
    status = win16::OpenKeyLocked(r, key, subKey, result, path, opened);
  }
  // Written on failure too, so the caller never keeps a stale handle.
  if (result != nullptr) *result = opened;
  win16::TraceLine("RegOpenKey")
      .Arg("hKey", key)
      .Arg("subKey", win16::Text(subKey))
      .Arg("path", win16::JoinKeyPath(path))
      .Arg("opened", opened)
      .Result(status);
  return status;
}

LONG RegQueryValueEx(HKEY key, const char* name, DWORD* /*reserved*/, DWORD* type, BYTE* data, DWORD* cbData) {
  PlatformRegistry& r = win16::Registry();
  // Saved first, because the query overwrites *cbData with the value's size.
  const DWORD cbBuffer = cbData == nullptr ? 0 : *cbData;
  KeyPath path;
  DWORD copied = 0;
  LONG status;
  {
    std::lock_guard lock(r.mutex);
    status = win16::QueryValueLocked(r, key, name, type, data, cbData, path, copied);
  }
  win16::TraceLine("RegQueryValueEx")
      .Arg("hKey", key)
      .Arg("path", win16::JoinKeyPath(path))
      .Arg("name", win16::Text(name))
      .Arg("type", type != nullptr && (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) ? std::int64_t{*type} : -1)
      .Hex("data", std::span<const std::uint8_t>(data, copied))
      .Arg("cbBuffer", cbBuffer)
      .Arg("cbData", cbData == nullptr ? -1 : std::int64_t{*cbData})
      .Result(status);
  return status;
}

LONG RegSetValueEx(HKEY key, const char* name, DWORD /*reserved*/, DWORD type, const BYTE* data, DWORD cbData) {
  PlatformRegistry& r = win16::Registry();
  KeyPath path;
  std::string error;
  LONG status;
  {
    std::lock_guard lock(r.mutex);
    status = win16::SetValueLocked(r, key, name, type, data, cbData, path, error);
  }
  // Only a change that was refused or could not be locked or saved is noted, not a bad handle or
  // argument.
  if (status == ERROR_CANTWRITE) win16::NoteRegistrySaveFailure(error);
  win16::TraceLine line("RegSetValueEx");
  line.Arg("hKey", key)
      .Arg("path", win16::JoinKeyPath(path))
      .Arg("name", win16::Text(name))
      .Arg("type", type)
      .Hex("data", std::span<const std::uint8_t>(data, data == nullptr ? 0 : cbData))
      .Arg("cbData", cbData);
  if (!error.empty()) line.Arg("error", error);
  line.Result(status);
  return status;
}

LONG RegCloseKey(HKEY key) {
  PlatformRegistry& r = win16::Registry();
  KeyPath path;
  LONG status = ERROR_SUCCESS;
  {
    std::lock_guard lock(r.mutex);
    // Copies the path before the entry is erased, so the trace can still name it. The store is not
    // consulted, so a handle to a deleted key closes normally.
    if (!win16::PathOfKey(r, key, path)) {
      status = ERROR_INVALID_HANDLE;
    } else if (win16::RootKeyName(key) == nullptr) {
      r.openKeys.erase(key);
    }
  }
  win16::TraceLine("RegCloseKey").Arg("hKey", key).Arg("path", win16::JoinKeyPath(path)).Result(status);
  return status;
}
