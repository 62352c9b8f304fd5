#include "win16/registry_store.h"

#include <algorithm>
#include <array>

namespace win16 {
namespace {

char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool HasControlChar(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

template <class List>
auto FindNamed(List& list, std::string_view name) {
  return std::find_if(list.begin(), list.end(), [&](const auto& item) { return EqualNames(item.Name(), name); });
}

template <class List>
auto FindValueNamed(List& list, std::string_view name) {
  return std::find_if(list.begin(), list.end(), [&](const auto& item) { return EqualNames(item.name, name); });
}

constexpr std::array<RootKey, 6> kRootKeys{{
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
    {HKEY_USERS, "HKEY_USERS"},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"},
    {HKEY_DYN_DATA, "HKEY_DYN_DATA"},
}};

}  // namespace

bool EqualNames(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

bool IsUsableKeyName(std::string_view name) {
  return !name.empty() && name.find('\\') == std::string_view::npos && !HasControlChar(name);
}

bool IsUsableValueName(std::string_view name) { return !HasControlChar(name); }

bool SplitKeyPath(std::string_view path, KeyPath& components) {
  components.clear();
  for (;;) {
    std::size_t end = path.find('\\');
    std::string_view part = path.substr(0, end);
    if (!IsUsableKeyName(part)) return false;
    components.emplace_back(part);
    if (end == std::string_view::npos) return true;
    path.remove_prefix(end + 1);
  }
}

std::string JoinKeyPath(const KeyPath& components) {
  std::string path;
  for (const std::string& part : components) {
    if (!path.empty()) path += '\\';
    path += part;
  }
  return path;
}

std::span<const RootKey> RootKeys() { return kRootKeys; }

const char* RootKeyName(HKEY handle) {
  for (const RootKey& root : kRootKeys) {
    if (root.handle == handle) return root.name;
  }
  return nullptr;
}

const char* FindRootKeyName(std::string_view name) {
  for (const RootKey& root : kRootKeys) {
    if (EqualNames(root.name, name)) return root.name;
  }
  return nullptr;
}

RegistryKey* RegistryKey::FindSubkey(std::string_view name) {
  auto it = FindNamed(subkeys_, name);
  return it == subkeys_.end() ? nullptr : &*it;
}

const RegistryKey* RegistryKey::FindSubkey(std::string_view name) const {
  auto it = FindNamed(subkeys_, name);
  return it == subkeys_.end() ? nullptr : &*it;
}

RegistryKey& RegistryKey::CreateSubkey(std::string_view name) {
  if (RegistryKey* existing = FindSubkey(name)) return *existing;
  return subkeys_.emplace_back(std::string(name));
}

bool RegistryKey::DeleteSubkey(std::string_view name) {
  auto it = FindNamed(subkeys_, name);
  if (it == subkeys_.end()) return false;
  subkeys_.erase(it);
  return true;
}

const RegistryValue* RegistryKey::FindValue(std::string_view name) const {
  auto it = FindValueNamed(values_, name);
  return it == values_.end() ? nullptr : &*it;
}

void RegistryKey::SetValue(std::string_view name, DWORD type, std::span<const std::uint8_t> data) {
  auto it = FindValueNamed(values_, name);
  if (it == values_.end()) {
    values_.push_back(RegistryValue{std::string(name), type, {data.begin(), data.end()}});
    return;
  }
  it->type = type;
  it->data.assign(data.begin(), data.end());
}

bool RegistryKey::DeleteValue(std::string_view name) {
  auto it = FindValueNamed(values_, name);
  if (it == values_.end()) return false;
  values_.erase(it);
  return true;
}

RegistryKey* RegistryStore::FindKey(const KeyPath& path) {
  RegistryKey* key = &top_;
  for (const std::string& part : path) {
    key = key->FindSubkey(part);
    if (key == nullptr) return nullptr;
  }
  return key;
}

const RegistryKey* RegistryStore::FindKey(const KeyPath& path) const {
  const RegistryKey* key = &top_;
  for (const std::string& part : path) {
    key = key->FindSubkey(part);
    if (key == nullptr) return nullptr;
  }
  return key;
}

RegistryKey& RegistryStore::CreateKey(const KeyPath& path) {
  RegistryKey* key = &top_;
  for (const std::string& part : path) key = &key->CreateSubkey(part);
  return *key;
}

}  // namespace win16
