// Segmented memory: the selector table and the resolution of 16:16 far pointers.
//
// Every pointer that reaches the driver module as a number is resolved here. Resolving checks
// that the selector names a live segment and that the whole range lies within its limit; when
// either fails there is no host address, so no number can reach host memory outside a live block.
// A block larger than 64 KB is covered by consecutive selectors stepping by kSelectorIncrement,
// each mapping the next 64 KB (tiled selectors).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "win16/kernel/types.h"

namespace win16 {

constexpr WORD kSelectorIncrement = 8;  // __AHINCR
constexpr DWORD kSegmentSize = 0x10000;
// The largest client block: 256 tiled selectors of 64 KB each.
constexpr DWORD kMaxBlockSize = 16u << 20;

struct Block {
  FARPTR base = kNullFarPtr;  // selector of the first tile, offset 0
  std::uint8_t* host = nullptr;
  DWORD size = 0;
  explicit operator bool() const { return base != kNullFarPtr; }
};

// Allocates a zero-filled client block of `size` bytes (1 byte up to kMaxBlockSize) with as many tiled
// selectors as it needs. Gives an empty Block when the size is 0, too large, or the table is full.
Block AllocBlock(DWORD size);
// Frees the block whose first selector is SelectorOf(base). Returns false for anything else.
bool FreeBlock(FARPTR base);
// Maps existing host memory (the module's own data segment) as one segment of `size` bytes
// (at most 64 KB). The platform does not own the memory.
WORD MapSegment(void* host, DWORD size);
bool UnmapSegment(WORD selector);

// The host address of `length` bytes at `p` within one segment, or nullptr when the selector is
// not live, `p` is null, or the range passes the segment's limit. A length of 0 checks the start.
std::uint8_t* Resolve(FARPTR p, DWORD length);
// The bytes from `p` to the limit of its segment (for texts whose length is found by their
// terminator); empty when the selector is not live or `p` lies at or past the limit.
std::span<std::uint8_t> ResolveRest(FARPTR p);
// The same for a huge pointer: the range may run on across the tiles of one block.
std::uint8_t* ResolveHuge(FARPTR p, DWORD length);
// Stores a DWORD, little-endian, at `p`, which may have any alignment (a 16-bit client may name
// an odd offset). False, and nothing written, when the four bytes cannot be resolved.
bool WriteDword(FARPTR p, DWORD value);
// Advances a huge pointer by `bytes`, stepping the selector at every 64 KB boundary.
FARPTR HugeAdd(FARPTR p, DWORD bytes);

// Number of live selectors, for tests and diagnostics.
std::size_t LiveSelectorCount();

}  // namespace win16

// The module resolves the numbers it is given through these. A null result means the pointer is
// unusable for an object of this type.
// Only for the packed 16-bit structures (alignment 1): a client may name any offset. Single
// numbers go through byte copies such as win16::WriteDword instead.
template <class T>
T* FarPtrTo(FARPTR p) {
  static_assert(alignof(T) == 1, "a far pointer may be misaligned: use a packed structure or a byte copy");
  return reinterpret_cast<T*>(win16::Resolve(p, sizeof(T)));
}
