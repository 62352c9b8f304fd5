// The registry store: a tree of keys holding typed values. Key and value names compare without
// regard to the case of ASCII letters and keep the case they were created with. A value's data
// is kept as the bytes it was stored with, whatever its type.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win16/registry.h"

namespace win16 {

struct RegistryValue {
  std::string name;  // "" is the key's default value
  DWORD type = REG_NONE;
  std::vector<std::uint8_t> data;
  bool operator==(const RegistryValue&) const = default;
};

class RegistryKey {
 public:
  RegistryKey() = default;
  explicit RegistryKey(std::string name) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }

  RegistryKey* FindSubkey(std::string_view name);
  const RegistryKey* FindSubkey(std::string_view name) const;
  // The subkey of that name, created when there is none.
  RegistryKey& CreateSubkey(std::string_view name);
  bool DeleteSubkey(std::string_view name);
  const std::vector<RegistryKey>& Subkeys() const { return subkeys_; }

  const RegistryValue* FindValue(std::string_view name) const;
  // Replaces the data and type of an existing value (keeping its name's case) or adds one.
  void SetValue(std::string_view name, DWORD type, std::span<const std::uint8_t> data);
  bool DeleteValue(std::string_view name);
  // In the order they were first stored.
  const std::vector<RegistryValue>& Values() const { return values_; }

  bool operator==(const RegistryKey&) const = default;

 private:
  std::string name_;
  std::vector<RegistryKey> subkeys_;
  std::vector<RegistryValue> values_;
};

// Key path components, the root key's name first ("HKEY_LOCAL_MACHINE", "SOFTWARE", ...).
using KeyPath = std::vector<std::string>;

class RegistryStore {
 public:
  // The root keys are the subkeys of this unnamed key.
  RegistryKey& Top() { return top_; }
  const RegistryKey& Top() const { return top_; }
  RegistryKey* FindKey(const KeyPath& path);
  const RegistryKey* FindKey(const KeyPath& path) const;
  // Creates whatever part of the path is missing; existing keys and their values stay as they are.
  RegistryKey& CreateKey(const KeyPath& path);
  void Clear() { top_ = RegistryKey(); }
  bool operator==(const RegistryStore&) const = default;

 private:
  RegistryKey top_;
};

// Equality of names, ignoring the case of ASCII letters only.
bool EqualNames(std::string_view a, std::string_view b);
// A key name is usable when it is not empty and holds no "\" and no control character; a value
// name when it holds no control character.
bool IsUsableKeyName(std::string_view name);
bool IsUsableValueName(std::string_view name);
// Splits a "\"-separated path into its components; false when one of them is not usable.
bool SplitKeyPath(std::string_view path, KeyPath& components);
std::string JoinKeyPath(const KeyPath& components);

// The predefined roots, by handle and by name.
struct RootKey {
  HKEY handle;
  const char* name;
};
std::span<const RootKey> RootKeys();
// The root's name, or nullptr when `handle` is not a predefined root.
const char* RootKeyName(HKEY handle);
// The name as the store spells it, or nullptr when `name` names no root.
const char* FindRootKeyName(std::string_view name);

}  // namespace win16
