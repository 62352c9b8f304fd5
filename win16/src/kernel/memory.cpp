#include "win16/kernel/memory.h"

#include <array>
#include <cstring>
#include <memory>
#include <mutex>

#include "kernel/platform_parts.h"

namespace win16 {
namespace {

constexpr std::size_t kSelectorCount = 8192;  // the size of a descriptor table
constexpr WORD kSelectorRpl = 7;              // local table, ring 3: the low bits of every selector

struct Descriptor {
  bool live = false;
  std::uint8_t* host = nullptr;           // start of this tile
  DWORD limit = 0;                        // bytes addressable through this selector
  std::size_t first = 0;                  // index of the block's first tile
  std::size_t tile = 0;                   // position of this tile within its block
  std::size_t tiles = 0;                  // tiles of the block (on the first tile)
  DWORD blockSize = 0;                    // whole block (on every tile)
  std::unique_ptr<std::uint8_t[]> owned;  // on the first tile of a block the platform allocated
};

struct Table {
  std::mutex mutex;
  std::array<Descriptor, kSelectorCount> entries;
};

// The table lives until the process ends and is never destroyed: its 8192 entries are constant-
// initialised (no page of them is touched before it is used), and at exit a destructor would only
// read every one of them to free blocks the process gives back anyway.
union ProcessTable {
  Table table;
  constexpr ProcessTable() : table() {}
  ~ProcessTable() {}
};

Table& table() {
  static ProcessTable t;
  return t.table;
}

WORD SelectorFromIndex(std::size_t index) { return static_cast<WORD>((index << 3) | kSelectorRpl); }

bool IndexFromSelector(WORD selector, std::size_t& index) {
  if ((selector & 7) != kSelectorRpl) return false;
  index = selector >> 3;
  return index != 0 && index < kSelectorCount;
}

// Finds `count` consecutive free entries; 0 when there are none. Index 0 is never used.
std::size_t FindFree(Table& t, std::size_t count) {
  std::size_t run = 0;
  for (std::size_t i = 1; i < kSelectorCount; ++i) {
    run = t.entries[i].live ? 0 : run + 1;
    if (run == count) return i + 1 - count;
  }
  return 0;
}

std::size_t Install(Table& t, std::uint8_t* host, DWORD size, std::unique_ptr<std::uint8_t[]> owned) {
  std::size_t tiles = (size + kSegmentSize - 1) / kSegmentSize;
  std::size_t first = FindFree(t, tiles);
  if (first == 0) return 0;
  for (std::size_t k = 0; k < tiles; ++k) {
    Descriptor& d = t.entries[first + k];
    d.live = true;
    d.host = host + k * kSegmentSize;
    d.limit = (k + 1 == tiles) ? size - static_cast<DWORD>(k * kSegmentSize) : kSegmentSize;
    d.first = first;
    d.tile = k;
    d.tiles = tiles;
    d.blockSize = size;
  }
  t.entries[first].owned = std::move(owned);
  return first;
}

void Remove(Table& t, std::size_t first) {
  std::size_t tiles = t.entries[first].tiles;
  for (std::size_t k = 0; k < tiles; ++k) t.entries[first + k] = Descriptor{};
}

}  // namespace

Block AllocBlock(DWORD size) {
  if (size == 0 || size > kMaxBlockSize) return {};
  auto memory = std::make_unique<std::uint8_t[]>(size);  // value-initialised: zero-filled
  std::uint8_t* host = memory.get();
  Table& t = table();
  std::lock_guard lock(t.mutex);
  std::size_t first = Install(t, host, size, std::move(memory));
  if (first == 0) return {};
  return Block{MakeFarPtr(SelectorFromIndex(first), 0), host, size};
}

bool FreeBlock(FARPTR base) {
  std::size_t index = 0;
  if (OffsetOf(base) != 0 || !IndexFromSelector(SelectorOf(base), index)) return false;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  Descriptor& d = t.entries[index];
  if (!d.live || d.tile != 0 || !d.owned) return false;
  Remove(t, index);
  return true;
}

void detail::ResetSelectorTable() {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  for (Descriptor& d : t.entries) d = Descriptor{};
}

WORD MapSegment(void* host, DWORD size) {
  if (host == nullptr || size == 0 || size > kSegmentSize) return 0;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  std::size_t first = Install(t, static_cast<std::uint8_t*>(host), size, nullptr);
  return first == 0 ? 0 : SelectorFromIndex(first);
}

bool UnmapSegment(WORD selector) {
  std::size_t index = 0;
  if (!IndexFromSelector(selector, index)) return false;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  Descriptor& d = t.entries[index];
  if (!d.live || d.owned || d.tiles != 1) return false;
  Remove(t, index);
  return true;
}

bool WriteDword(FARPTR p, DWORD value) {
  std::uint8_t* place = Resolve(p, sizeof(DWORD));
  if (place == nullptr) return false;
  std::memcpy(place, &value, sizeof(DWORD));
  return true;
}

std::uint8_t* Resolve(FARPTR p, DWORD length) {
  std::size_t index = 0;
  if (p == kNullFarPtr || !IndexFromSelector(SelectorOf(p), index)) return nullptr;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  const Descriptor& d = t.entries[index];
  DWORD offset = OffsetOf(p);
  if (!d.live || offset > d.limit || length > d.limit - offset) return nullptr;
  if (length == 0 && offset == d.limit) return nullptr;
  return d.host + offset;
}

std::span<std::uint8_t> ResolveRest(FARPTR p) {
  std::size_t index = 0;
  if (p == kNullFarPtr || !IndexFromSelector(SelectorOf(p), index)) return {};
  Table& t = table();
  std::lock_guard lock(t.mutex);
  const Descriptor& d = t.entries[index];
  DWORD offset = OffsetOf(p);
  if (!d.live || offset >= d.limit) return {};
  return {d.host + offset, d.limit - offset};
}

std::uint8_t* ResolveHuge(FARPTR p, DWORD length) {
  std::size_t index = 0;
  if (p == kNullFarPtr || !IndexFromSelector(SelectorOf(p), index)) return nullptr;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  const Descriptor& d = t.entries[index];
  if (!d.live) return nullptr;
  DWORD offset = OffsetOf(p);
  if (offset >= d.limit) return nullptr;
  std::uint64_t start = std::uint64_t{d.tile} * kSegmentSize + offset;
  if (start + length > d.blockSize) return nullptr;
  return d.host + offset;
}

FARPTR HugeAdd(FARPTR p, DWORD bytes) {
  std::uint64_t linear = std::uint64_t{OffsetOf(p)} + bytes;
  WORD selector = static_cast<WORD>(SelectorOf(p) + (linear / kSegmentSize) * kSelectorIncrement);
  return MakeFarPtr(selector, static_cast<WORD>(linear % kSegmentSize));
}

std::size_t LiveSelectorCount() {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  std::size_t n = 0;
  for (const Descriptor& d : t.entries) n += d.live ? 1 : 0;
  return n;
}

}  // namespace win16
