// The resource file: a sequence of records, each a header (data size, header size, type, name,
// data version, memory flags, language, version, characteristics) and its data, both aligned to
// 4 bytes. The first record is the empty one that marks a 32-bit resource file.
#include "win16/kernel/resources.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "kernel/byte_reader.h"
#include "kernel/platform_parts.h"
#include "win16/kernel/memory.h"

namespace win16 {

char Narrow(char16_t unit) { return unit < 0x100 ? static_cast<char>(unit) : '?'; }

// Stops at the zero unit or at the first failed read. What was gathered before a failure is still
// returned, so callers have to check ok().
std::string ByteReader::Utf16() {
  std::string text;
  for (;;) {
    auto unit = Read<char16_t>();
    if (!ok_ || unit == 0) break;
    text += Narrow(unit);
  }
  return text;
}

// A first unit of 0xFFFF announces a number in the next unit; otherwise that unit already belongs
// to the text, so the reader goes back to it. Units FFFF 000A give number 10, units 0041 0000 give
// the text "A".
ResourceId ByteReader::NumberOrText() {
  std::size_t start = offset_;
  auto first = Read<std::uint16_t>();
  if (first == 0xFFFF) return ResourceId::Number(Read<std::uint16_t>());
  Seek(start);
  return ResourceId::Text(Utf16());
}

// A number never equals a text, even one with the same digits; texts compare without regard to
// case.
bool ResourceId::Matches(const ResourceId& other) const {
  if (isNumber != other.isNumber) return false;
  if (isNumber) return number == other.number;
  return std::equal(text.begin(), text.end(), other.text.begin(), other.text.end(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
  });
}

std::string ResourceId::Describe() const { return isNumber ? std::to_string(number) : "\"" + text + "\""; }

// Fills `out` record by record, so after a failure it holds the records before the damaged one.
bool ParseResourceFile(std::span<const std::uint8_t> bytes, std::vector<Resource>& out, std::string& error) {
  out.clear();
  ByteReader in(bytes);
  while (in.remaining() > 0) {
    std::size_t start = in.offset();
    auto dataSize = in.Read<DWORD>();
    auto headerSize = in.Read<DWORD>();
    Resource r;
    r.type = in.NumberOrText();
    r.name = in.NumberOrText();
    in.Align(4);
    in.Read<DWORD>();  // data version
    r.memoryFlags = in.Read<WORD>();
    r.language = in.Read<WORD>();
    in.Read<DWORD>();  // version
    in.Read<DWORD>();  // characteristics
    // The stated header size must cover the fields just read and stay within the file. With
    // numbered type and name those fields take 8 + 4 + 4 + 16 = 32 bytes; a larger header is
    // accepted and the Seek below skips its surplus.
    if (!in.ok() || headerSize < in.offset() - start || headerSize > bytes.size() - start) {
      error = "damaged resource header at byte " + std::to_string(start);
      return false;
    }
    in.Seek(start + headerSize);
    auto data = in.Take(dataSize);
    if (!in.ok()) {
      error = "resource " + r.type.Describe() + "/" + r.name.Describe() + " runs past the end of the file";
      return false;
    }
    in.Align(4);
    // An empty record with type 0 and name 0 is skipped wherever it stands, not only at the start.
    bool marker = dataSize == 0 && r.type.isNumber && r.type.number == 0 && r.name.isNumber && r.name.number == 0;
    if (!marker) {
      r.data.assign(data.begin(), data.end());
      out.push_back(std::move(r));
    }
  }
  return true;
}

namespace {

struct Registry {
  std::mutex mutex;
  std::map<HINSTANCE, std::vector<Resource>> modules;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

bool RegisterModuleResources(HINSTANCE instance, std::span<const std::uint8_t> bytes) {
  std::vector<Resource> parsed;
  std::string error;
  // Parsing into a local list first means a damaged file leaves the module's earlier resources in
  // place, and the lock is held only for the swap.
  if (!ParseResourceFile(bytes, parsed, error)) return false;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.modules[instance] = std::move(parsed);
  return true;
}

void UnregisterModuleResources(HINSTANCE instance) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.modules.erase(instance);
}

void detail::ResetModuleResources() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.modules.clear();
}

// The pointer leads into the registry's own list and outlives the lock: it holds until this module
// is registered again, unregistered or reset. Registering other modules does not move it. Among
// duplicates the first in file order is found.
const Resource* FindModuleResource(HINSTANCE instance, const ResourceId& type, const ResourceId& name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.modules.find(instance);
  if (it == r.modules.end()) return nullptr;
  for (const Resource& res : it->second) {
    if (res.type.Matches(type) && res.name.Matches(name)) return &res;
  }
  return nullptr;
}

bool ResourceIdFromFarPtr(FARPTR name, ResourceId& out) {
  // Selector 0 marks an integer resource, with the number in the offset, so nothing is read from
  // memory.
  if (SelectorOf(name) == 0) {
    out = ResourceId::Number(OffsetOf(name));
    return true;
  }
  std::span<const std::uint8_t> rest = ResolveRest(name);
  auto end = std::find(rest.begin(), rest.end(), std::uint8_t{0});
  // Without a zero byte before the end of the resolved bytes there is no name, and `out` stays
  // untouched.
  if (rest.empty() || end == rest.end()) return false;
  std::string text(rest.begin(), end);
  // "#101" names an integer resource, as the platform's resource functions accept it.
  if (text.size() > 1 && text[0] == '#' &&
      std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; }) && text.size() <= 6) {
    // At most five digits get here, so the conversion cannot overflow. "#65535" becomes a number,
    // while "#70000" is above the WORD range and stays a text.
    unsigned long n = std::stoul(text.substr(1));
    if (n <= 0xFFFF) {
      out = ResourceId::Number(static_cast<WORD>(n));
      return true;
    }
  }
  out = ResourceId::Text(std::move(text));
  return true;
}

}  // namespace win16
