// Heap allocations counted per thread in the test process: every malloc, calloc, realloc and
// aligned allocation, from any library. Without a sanitizer the test binary replaces
// the C library's allocator entry points with ones that count and forward to it; under a
// sanitizer that owns malloc, the sanitizer's allocation hook counts.
#pragma once

#include <cstdint>

namespace orvcap_test {

// The allocations the calling thread has made since it started.
std::uint64_t AllocationsOnThisThread();

}  // namespace orvcap_test
