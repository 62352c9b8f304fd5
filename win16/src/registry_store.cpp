/*
 * Holds the registry as a tree of keys in memory and sets the rules for names, paths and sizes.
 * Each key keeps its subkeys and values in vectors, in the order they were added, with an index
 * from name to position beside each vector; vector and index must change together. Paths are
 * walked from a top key, one component per level. Pointers and references into a vector last only
 * until that vector grows or loses an entry.
 */
#include "win16/registry_store.h"

#include <algorithm>
#include <array>
#include <string>
#include <type_traits>

namespace win16 {

// A vector of keys moves its keys when it grows; copying them instead would copy whole subtrees.
static_assert(std::is_nothrow_move_constructible_v<RegistryKey>);

namespace {

// Only the letters a to z fold, whatever the locale; bytes from 0x80 up compare exactly.
char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool HasControlChar(std::string_view name) {
  // Where char is signed, a byte from 0x80 up is negative and would count as below 0x20 without
  // the cast.
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Removes the entry `at` names from `list` and from the index, moving the later ones up.
template <class List>
void EraseIndexed(List& list, NameIndex& index, NameIndex::iterator at) {
  // Copied first, because erasing from the index invalidates `at`.
  const std::size_t position = at->second;
  index.erase(at);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(position));
  // With A at 0, B at 1 and C at 2, erasing A leaves B at 0 and C at 1. The cost grows with the
  // size of the list.
  for (auto& [name, where] : index) {
    if (where > position) --where;
  }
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

// Folds exactly as EqualNames does: "Run" and "RUN" are equal and so must hash alike, or lookups
// would miss.
std::size_t FoldedNameHash::operator()(std::string_view name) const {
  // FNV-1a over the folded bytes.
  constexpr std::uint64_t kOffsetBasis = 14695981039346656037ull;
  constexpr std::uint64_t kPrime = 1099511628211ull;
  std::uint64_t hash = kOffsetBasis;
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(FoldCase(c))) * kPrime;
  return static_cast<std::size_t>(hash);
}

bool FoldedNameEqual::operator()(std::string_view a, std::string_view b) const { return EqualNames(a, b); }

bool EqualNames(std::string_view a, std::string_view b) {
  // The sizes must match first, since std::equal reads as many characters from `b` as `a` has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

// A backslash would split the name in two when its path is read back, and a line break would split
// its [key] line.
bool IsUsableKeyName(std::string_view name) {
  return !name.empty() && name.find('\\') == std::string_view::npos && !HasControlChar(name);
}

// Empty is allowed here, as the name of the unnamed value, and so is a backslash, which the text
// form escapes.
bool IsUsableValueName(std::string_view name) { return !HasControlChar(name); }

// An empty path and a leading, trailing or doubled backslash all fail, as each gives an empty
// component. After a failure `components` may hold the parts before the bad one.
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
  // The messages are static so that the returned pointer stays valid after the call.
  static const std::string kKeyNameTooLong = Beyond("a key name is longer than", kMaxKeyNameLength, "characters");
  static const std::string kKeyPathTooLong = Beyond("the key path is longer than", kMaxKeyPathLength, "characters");
  std::size_t length = 0;
  for (const std::string& name : path) {
    if (name.size() > kMaxKeyNameLength) return kKeyNameTooLong.c_str();
    // Counts the separators too: "AB" and "C" make 2 + 1 + 1 = 4, the length of the joined path.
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

std::span<const RootKey> RootKeys() { return kRootKeys; }

const char* RootKeyName(HKEY handle) {
  for (const RootKey& root : kRootKeys) {
    if (root.handle == handle) return root.name;
  }
  return nullptr;
}

// Gives the table's spelling, not the caller's, so that root names are stored in one form.
const char* FindRootKeyName(std::string_view name) {
  for (const RootKey& root : kRootKeys) {
    if (EqualNames(root.name, name)) return root.name;
  }
  return nullptr;
}

RegistryKey* RegistryKey::FindSubkey(std::string_view name) {
  auto it = subkeyIndex_.find(name);
  return it == subkeyIndex_.end() ? nullptr : &subkeys_[it->second];
}

const RegistryKey* RegistryKey::FindSubkey(std::string_view name) const {
  auto it = subkeyIndex_.find(name);
  return it == subkeyIndex_.end() ? nullptr : &subkeys_[it->second];
}

RegistryKey& RegistryKey::CreateSubkey(std::string_view name) {
  if (RegistryKey* existing = FindSubkey(name)) return *existing;
  // The size before the append is the new key's position. Adding another subkey to this parent may
  // move the returned one.
  subkeyIndex_.emplace(std::string(name), subkeys_.size());
  return subkeys_.emplace_back(std::string(name));
}

bool RegistryKey::DeleteSubkey(std::string_view name) {
  auto it = subkeyIndex_.find(name);
  if (it == subkeyIndex_.end()) return false;
  EraseIndexed(subkeys_, subkeyIndex_, it);
  return true;
}

const RegistryValue* RegistryKey::FindValue(std::string_view name) const {
  auto it = valueIndex_.find(name);
  return it == valueIndex_.end() ? nullptr : &values_[it->second];
}

bool RegistryKey::SetValue(std::string_view name, DWORD type, std::span<const std::uint8_t> data) {
  auto it = valueIndex_.find(name);
  if (it == valueIndex_.end()) {
    valueIndex_.emplace(std::string(name), values_.size());
    values_.push_back(RegistryValue{std::string(name), type, {data.begin(), data.end()}});
    return true;
  }
  RegistryValue& value = values_[it->second];
  // False tells the caller that nothing changed and no save is needed.
  if (value.type == type && std::ranges::equal(value.data, data)) return false;
  // The name keeps the spelling it was first stored with, even when set through another case.
  value.type = type;
  value.data.assign(data.begin(), data.end());
  return true;
}

bool RegistryKey::DeleteValue(std::string_view name) {
  auto it = valueIndex_.find(name);
  if (it == valueIndex_.end()) return false;
  EraseIndexed(values_, valueIndex_, it);
  return true;
}

bool RegistryKey::operator==(const RegistryKey& other) const {
  // Order and spelling count here, unlike in lookups. The indexes follow from the vectors and need
  // no comparing.
  return name_ == other.name_ && values_ == other.values_ && subkeys_ == other.subkeys_;
}

RegistryKey* RegistryStore::FindKey(const KeyPath& path) {
  RegistryKey* key = &top_;
  // An empty path gives the top key itself.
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
  // Existing keys on the way are reused with their stored spelling; only the missing ones are
  // added.
  for (const std::string& part : path) key = &key->CreateSubkey(part);
  return *key;
}

}  // namespace win16
