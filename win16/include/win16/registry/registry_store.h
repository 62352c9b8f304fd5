// The registry store: a tree of keys holding typed values. Key and value names compare without
// regard to the case of ASCII letters and keep the case they were created with. A value's data
// is kept as the bytes it was stored with, whatever its type. Each key indexes its subkeys and
// values by name, so that a lookup costs the same in a key of a million values as in one of ten.
// The store takes little room beside its file: a value holds its name and data in place when
// they are short (registry_bytes.h), and an index is a table of positions, none for a short list.
//
// The store holds no more than a registry of the platform could: names, key paths and value data
// are bounded (the limits below). The file, the host operations and RegSetValueEx refuse what
// goes beyond them, so every walk of the tree is bounded by the depth a key path allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win16/registry/registry.h"
#include "win16/registry/registry_bytes.h"

namespace win16 {

// The longest name of one key, in characters.
inline constexpr std::size_t kMaxKeyNameLength = 255;
// The longest full key path, the root's name and the "\" between the names included. As every
// name takes at least one character and a "\", this also keeps the tree fewer than 256 levels deep.
inline constexpr std::size_t kMaxKeyPathLength = 512;
// The longest value name, in characters.
inline constexpr std::size_t kMaxValueNameLength = 255;
// The most data one value holds, in bytes.
inline constexpr std::size_t kMaxValueDataSize = 64 * 1024;

// Hashing names without regard to the case of ASCII letters.
struct FoldedNameHash {
  std::size_t operator()(std::string_view name) const;
};

// Where in a list of named entries (keys or values) each name stands: an open-addressing table
// of positions in the list, which holds the names themselves, at most half full. A list of a few
// entries has no table and is searched in order.
template <class Entry>
class NameIndex {
 public:
  NameIndex() = default;
  NameIndex(const NameIndex& other);
  NameIndex& operator=(const NameIndex& other);
  NameIndex(NameIndex&&) noexcept = default;
  NameIndex& operator=(NameIndex&&) noexcept = default;

  // The position of the entry of that name in `list`, or list.size() when there is none.
  std::size_t Find(const std::vector<Entry>& list, std::string_view name) const;
  // Takes in the last entry of `list`, just added.
  void Added(const std::vector<Entry>& list);
  // Made again for `list`, after entries were removed from it.
  void Rebuild(const std::vector<Entry>& list);

 private:
  void Insert(const std::vector<Entry>& list, std::size_t position);

  std::unique_ptr<std::uint32_t[]> slots_;  // a position + 1 each, 0 where none is
  std::uint32_t capacity_ = 0;              // a power of two; 0 while there is no table
};

struct RegistryValue {
  RegistryName name;  // "" is the key's default value
  DWORD type = REG_NONE;
  RegistryData data;
  bool operator==(const RegistryValue&) const = default;
};

class RegistryKey {
 public:
  RegistryKey() = default;
  explicit RegistryKey(std::string_view name) : name_(name) {}

  std::string_view Name() const { return name_; }

  RegistryKey* FindSubkey(std::string_view name);
  const RegistryKey* FindSubkey(std::string_view name) const;
  // The subkey of that name, created when there is none.
  RegistryKey& CreateSubkey(std::string_view name);
  bool DeleteSubkey(std::string_view name);
  const std::vector<RegistryKey>& Subkeys() const { return subkeys_; }

  const RegistryValue* FindValue(std::string_view name) const;
  // Replaces the data and type of an existing value (keeping its name's case) or adds one. False
  // when the value was there already with that type and data.
  bool SetValue(std::string_view name, DWORD type, std::span<const std::uint8_t> data);
  bool DeleteValue(std::string_view name);
  // In the order they were first stored.
  const std::vector<RegistryValue>& Values() const { return values_; }

  // Equal names, subkeys and values; the indexes follow from those.
  bool operator==(const RegistryKey& other) const;

 private:
  RegistryName name_;
  std::vector<RegistryKey> subkeys_;
  std::vector<RegistryValue> values_;
  NameIndex<RegistryKey> subkeyIndex_;
  NameIndex<RegistryValue> valueIndex_;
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
// Why no registry could hold the key path or the value (a name or the path too long, too much
// data), or nullptr when the limits above allow it.
const char* KeyPathBeyondLimits(const KeyPath& path);
const char* ValueBeyondLimits(std::string_view name, std::size_t dataSize);

// A predefined root, by handle and by name.
struct RootKey {
  HKEY handle;
  const char* name;
};
// The root's name, or nullptr when `handle` is not a predefined root.
const char* RootKeyName(HKEY handle);
// The name as the store spells it, or nullptr when `name` names no root.
const char* FindRootKeyName(std::string_view name);

}  // namespace win16
