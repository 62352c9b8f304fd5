// KERNEL: the module's data segment and local heap.
#pragma once

#include <cstddef>

#include "win16/kernel/types.h"

// Start-up code: makes `size` bytes at `segment` the module's data segment and sets up its local
// heap from offset `heapStart` up to (not including) `heapEnd`. Gives the data segment's selector,
// which is also the module's instance handle; 0 on failure.
WORD LocalInit(void* segment, std::size_t size, WORD heapStart, WORD heapEnd);

// A fixed block of the local heap; its handle is its 16-bit offset in the data segment.
// LMEM_ZEROINIT fills it with zeros. 0 when the heap has no room.
HLOCAL LocalAlloc(UINT flags, UINT bytes);
// 0 on success; the handle itself when it is not a live block of the heap.
HLOCAL LocalFree(HLOCAL handle);
// The size of a live block in bytes; 0 when the handle is not a live block.
UINT LocalSize(HLOCAL handle);

namespace win16 {

// The module's data segment as the platform knows it (0 before LocalInit).
WORD DataSegmentSelector();
// Releases the data segment and its heap (module unload).
void LocalRelease();
// Bytes of the local heap in live blocks, and their count.
std::size_t LocalBytesInUse();
std::size_t LocalBlockCount();

}  // namespace win16
