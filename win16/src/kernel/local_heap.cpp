#include "win16/kernel/kernel.h"

#include <cstring>
#include <map>
#include <mutex>

#include "win16/kernel/memory.h"
#include "win16/kernel/trace.h"

namespace win16 {
namespace {

// Blocks are aligned to and sized in steps of 4 bytes; the heap keeps its bookkeeping outside the
// segment, so a client that writes past a block cannot corrupt the heap's own records.
constexpr WORD kGranule = 4;

struct LocalHeap {
  std::mutex mutex;
  std::uint8_t* segment = nullptr;
  WORD selector = 0;
  WORD start = 0;
  WORD end = 0;
  std::map<WORD, WORD> blocks;  // offset -> size in bytes (rounded)
};

LocalHeap& heap() {
  static LocalHeap h;
  return h;
}

WORD RoundUp(DWORD v) { return static_cast<WORD>((v + kGranule - 1) / kGranule * kGranule); }

}  // namespace

WORD DataSegmentSelector() {
  std::lock_guard lock(heap().mutex);
  return heap().selector;
}

void LocalRelease() {
  LocalHeap& h = heap();
  std::lock_guard lock(h.mutex);
  if (h.selector != 0) UnmapSegment(h.selector);
  h.segment = nullptr;
  h.selector = 0;
  h.start = h.end = 0;
  h.blocks.clear();
}

std::size_t LocalBytesInUse() {
  LocalHeap& h = heap();
  std::lock_guard lock(h.mutex);
  std::size_t n = 0;
  for (auto [offset, size] : h.blocks) n += size;
  return n;
}

std::size_t LocalBlockCount() {
  std::lock_guard lock(heap().mutex);
  return heap().blocks.size();
}

}  // namespace win16

WORD LocalInit(void* segment, std::size_t size, WORD heapStart, WORD heapEnd) {
  using namespace win16;
  LocalRelease();
  LocalHeap& h = heap();
  WORD selector = 0;
  if (segment != nullptr && size <= kSegmentSize && heapStart < heapEnd && heapEnd <= size) {
    selector = MapSegment(segment, static_cast<DWORD>(size));
  }
  if (selector != 0) {
    std::lock_guard lock(h.mutex);
    h.segment = static_cast<std::uint8_t*>(segment);
    h.selector = selector;
    h.start = RoundUp(heapStart);
    h.end = heapEnd;
  }
  TraceLine("LocalInit")
      .Arg("size", static_cast<std::int64_t>(size))
      .Arg("heapStart", heapStart)
      .Arg("heapEnd", heapEnd)
      .Result(selector);
  return selector;
}

HLOCAL LocalAlloc(UINT flags, UINT bytes) {
  using namespace win16;
  LocalHeap& h = heap();
  HLOCAL handle = 0;
  {
    std::lock_guard lock(h.mutex);
    WORD need = RoundUp(bytes == 0 ? 1 : bytes);
    DWORD cursor = h.start;
    if (h.segment != nullptr) {
      for (auto it = h.blocks.begin();; ++it) {
        DWORD limit = it == h.blocks.end() ? h.end : it->first;
        if (cursor + need <= limit) {
          handle = static_cast<HLOCAL>(cursor);
          break;
        }
        if (it == h.blocks.end()) break;
        cursor = DWORD{it->first} + it->second;
      }
    }
    if (handle != 0) {
      h.blocks.emplace(handle, need);
      if (flags & LMEM_ZEROINIT) std::memset(h.segment + handle, 0, need);
    }
  }
  TraceLine("LocalAlloc").Arg("flags", flags).Arg("bytes", bytes).Result(handle);
  return handle;
}

HLOCAL LocalFree(HLOCAL handle) {
  using namespace win16;
  LocalHeap& h = heap();
  HLOCAL result = handle;
  {
    std::lock_guard lock(h.mutex);
    auto it = h.blocks.find(handle);
    if (it != h.blocks.end()) {
      h.blocks.erase(it);
      result = 0;
    }
  }
  TraceLine("LocalFree").Arg("handle", handle).Result(result);
  return result;
}

UINT LocalSize(HLOCAL handle) {
  using namespace win16;
  LocalHeap& h = heap();
  std::lock_guard lock(h.mutex);
  auto it = h.blocks.find(handle);
  return it == h.blocks.end() ? 0 : it->second;
}
