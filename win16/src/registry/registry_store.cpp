#include "win16/registry/registry_store.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <type_traits>

namespace win16 {

// A vector of keys moves its keys when it grows; copying them instead would copy whole subtrees.
static_assert(std::is_nothrow_move_constructible_v<RegistryKey>);

namespace {

char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool HasControlChar(std::string_view name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Lists this short are searched in order, without a table.
constexpr std::size_t kUnindexedEntries = 8;
constexpr std::uint32_t kSmallestTable = 32;

std::string_view EntryName(const RegistryKey& key) { return key.Name(); }
std::string_view EntryName(const RegistryValue& value) { return value.name; }

// Removes the entry at `position` from `list`, moving the later ones up, and indexes the rest.
template <class Entry>
void EraseIndexed(std::vector<Entry>& list, NameIndex<Entry>& index, std::size_t position) {
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(position));
  index.Rebuild(list);
}

std::string Beyond(const char* what, std::size_t limit, const char* unit) {
  return std::string(what) + " " + std::to_string(limit) + " " + unit;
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

template <class Entry>
NameIndex<Entry>::NameIndex(const NameIndex& other) : capacity_(other.capacity_) {
  if (capacity_ == 0) return;
  slots_ = std::make_unique<std::uint32_t[]>(capacity_);
  std::copy_n(other.slots_.get(), capacity_, slots_.get());
}

template <class Entry>
NameIndex<Entry>& NameIndex<Entry>::operator=(const NameIndex& other) {
  if (this != &other) *this = NameIndex(other);
  return *this;
}

template <class Entry>
std::size_t NameIndex<Entry>::Find(const std::vector<Entry>& list, std::string_view name) const {
  if (capacity_ == 0) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (EqualNames(EntryName(list[i]), name)) return i;
    }
    return list.size();
  }
  const std::uint32_t mask = capacity_ - 1;
  for (std::uint32_t slot = static_cast<std::uint32_t>(FoldedNameHash{}(name)) & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t entry = slots_[slot];
    if (entry == 0) return list.size();
    if (EqualNames(EntryName(list[entry - 1]), name)) return entry - 1;
  }
}

template <class Entry>
void NameIndex<Entry>::Insert(const std::vector<Entry>& list, std::size_t position) {
  const std::uint32_t mask = capacity_ - 1;
  std::uint32_t slot = static_cast<std::uint32_t>(FoldedNameHash{}(EntryName(list[position]))) & mask;
  while (slots_[slot] != 0) slot = (slot + 1) & mask;
  slots_[slot] = static_cast<std::uint32_t>(position + 1);
}

template <class Entry>
void NameIndex<Entry>::Added(const std::vector<Entry>& list) {
  if (list.size() <= kUnindexedEntries) return;
  if (list.size() * 2 > capacity_) {
    Rebuild(list);
    return;
  }
  Insert(list, list.size() - 1);
}

template <class Entry>
void NameIndex<Entry>::Rebuild(const std::vector<Entry>& list) {
  slots_.reset();
  capacity_ = 0;
  if (list.size() <= kUnindexedEntries) return;
  std::uint32_t capacity = kSmallestTable;
  while (capacity < list.size() * 2) capacity *= 2;
  slots_ = std::make_unique<std::uint32_t[]>(capacity);  // zeroed: every slot empty
  capacity_ = capacity;
  for (std::size_t i = 0; i < list.size(); ++i) Insert(list, i);
}

template class NameIndex<RegistryKey>;
template class NameIndex<RegistryValue>;

std::size_t FoldedNameHash::operator()(std::string_view name) const {
  // FNV-1a over the folded bytes.
  constexpr std::uint64_t kOffsetBasis = 14695981039346656037ull;
  constexpr std::uint64_t kPrime = 1099511628211ull;
  std::uint64_t hash = kOffsetBasis;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(FoldCase(c))) * kPrime;
  return static_cast<std::size_t>(hash);
}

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

const char* KeyPathBeyondLimits(const KeyPath& path) {
  static const std::string kKeyNameTooLong = Beyond("a key name is longer than", kMaxKeyNameLength, "characters");
  static const std::string kKeyPathTooLong = Beyond("the key path is longer than", kMaxKeyPathLength, "characters");
  std::size_t length = 0;
  for (const std::string& name : path) {
    if (name.size() > kMaxKeyNameLength) return kKeyNameTooLong.c_str();
    length += name.size() + (length == 0 ? 0 : 1);
    if (length > kMaxKeyPathLength) return kKeyPathTooLong.c_str();
  }
  return nullptr;
}

const char* ValueBeyondLimits(std::string_view name, std::size_t dataSize) {
  static const std::string kValueNameTooLong =
      Beyond("the value name is longer than", kMaxValueNameLength, "characters");
  static const std::string kValueDataTooLarge = Beyond("the value holds more than", kMaxValueDataSize, "bytes");
  if (name.size() > kMaxValueNameLength) return kValueNameTooLong.c_str();
  if (dataSize > kMaxValueDataSize) return kValueDataTooLarge.c_str();
  return nullptr;
}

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
  const std::size_t at = subkeyIndex_.Find(subkeys_, name);
  return at == subkeys_.size() ? nullptr : &subkeys_[at];
}

const RegistryKey* RegistryKey::FindSubkey(std::string_view name) const {
  const std::size_t at = subkeyIndex_.Find(subkeys_, name);
  return at == subkeys_.size() ? nullptr : &subkeys_[at];
}

RegistryKey& RegistryKey::CreateSubkey(std::string_view name) {
  if (RegistryKey* existing = FindSubkey(name)) return *existing;
  subkeys_.emplace_back(name);
  subkeyIndex_.Added(subkeys_);
  return subkeys_.back();
}

bool RegistryKey::DeleteSubkey(std::string_view name) {
  const std::size_t at = subkeyIndex_.Find(subkeys_, name);
  if (at == subkeys_.size()) return false;
  EraseIndexed(subkeys_, subkeyIndex_, at);
  return true;
}

const RegistryValue* RegistryKey::FindValue(std::string_view name) const {
  const std::size_t at = valueIndex_.Find(values_, name);
  return at == values_.size() ? nullptr : &values_[at];
}

bool RegistryKey::SetValue(std::string_view name, DWORD type, std::span<const std::uint8_t> data) {
  const std::size_t at = valueIndex_.Find(values_, name);
  if (at == values_.size()) {
    values_.push_back(RegistryValue{name, type, data});
    valueIndex_.Added(values_);
    return true;
  }
  RegistryValue& value = values_[at];
  if (value.type == type && value.data == data) return false;
  value.type = type;
  value.data.assign(data);
  return true;
}

bool RegistryKey::DeleteValue(std::string_view name) {
  const std::size_t at = valueIndex_.Find(values_, name);
  if (at == values_.size()) return false;
  EraseIndexed(values_, valueIndex_, at);
  return true;
}

bool RegistryKey::operator==(const RegistryKey& other) const {
  return name_ == other.name_ && values_ == other.values_ && subkeys_ == other.subkeys_;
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
