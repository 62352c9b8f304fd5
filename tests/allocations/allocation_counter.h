// Counts every heap allocation the process makes, in all and on each thread, from any library: malloc and its relatives
// as libc, libstdc++'s operator new and libav's av_malloc reach them. The test binary that links allocation_counter.cpp
// replaces them with versions that count and hand on to the C library's own; under a sanitizer, whose runtime owns
// them, its allocation hook counts instead.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvcap_test {

// The allocations the calling thread has made since it started.
std::uint64_t AllocationsOnThisThread();

// Counts the allocations made between its construction and Stop (or its destruction).
class AllocationCount {
 public:
  AllocationCount();
  ~AllocationCount();
  AllocationCount(const AllocationCount&) = delete;
  AllocationCount& operator=(const AllocationCount&) = delete;
  // Ends the count; Count() keeps what it reached.
  void Stop();
  std::size_t Count() const;

 private:
  std::size_t start_;
  std::size_t end_ = 0;
  bool stopped_ = false;
};

}  // namespace orvcap_test
