#include "allocations/allocation_counter.h"

#include <atomic>
#include <cerrno>
#include <cstdint>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVCAP_SANITIZER_OWNS_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVCAP_SANITIZER_OWNS_MALLOC 1
#endif
#endif

#ifdef ORVCAP_SANITIZER_OWNS_MALLOC
// The sanitizer runtime's hook, as its allocator_interface.h declares it (GCC ships no header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

// Every allocation since the process began (counting costs one relaxed increment).
std::atomic<std::size_t> allocations{0};
// The calling thread's, in the executable's own thread-local block: reached without a call, and so
// safe inside malloc.
thread_local std::uint64_t threadAllocations = 0;

void Counted() {
  allocations.fetch_add(1, std::memory_order_relaxed);
  ++threadAllocations;
}

}  // namespace

#ifdef ORVCAP_SANITIZER_OWNS_MALLOC

namespace {

void OnAllocation(const volatile void*, std::size_t) { Counted(); }
void OnFree(const volatile void*) {}
const bool hooksInstalled = __sanitizer_install_malloc_and_free_hooks(OnAllocation, OnFree) != 0;

}  // namespace

#else

// The C library's own allocator, under the names glibc exports it by.
// NOLINTBEGIN(bugprone-reserved-identifier): glibc's own names
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

bool PowerOfTwo(std::size_t n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  Counted();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  Counted();
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  Counted();
  return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
void* memalign(std::size_t alignment, std::size_t size) {
  Counted();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  Counted();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  if (!PowerOfTwo(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
  Counted();
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
void* valloc(std::size_t size) {
  Counted();
  return __libc_memalign(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), size);
}

}  // extern "C"

#endif

namespace orvcap_test {

std::uint64_t AllocationsOnThisThread() { return threadAllocations; }

AllocationCount::AllocationCount() : start_(allocations.load()) {}
AllocationCount::~AllocationCount() { Stop(); }

void AllocationCount::Stop() {
  if (stopped_) return;
  end_ = allocations.load();
  stopped_ = true;
}

std::size_t AllocationCount::Count() const { return (stopped_ ? end_ : allocations.load()) - start_; }

}  // namespace orvcap_test
