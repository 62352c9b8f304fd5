#include "gst/allocation_counter.h"

#include <cerrno>
#include <cstddef>

namespace orvcap_test {
namespace {

// In the executable's own thread-local block: reached without a call, and so safe inside malloc.
thread_local std::uint64_t allocations = 0;

void Count() { ++allocations; }

}  // namespace

std::uint64_t AllocationsOnThisThread() { return allocations; }

}  // namespace orvcap_test

// A sanitizer that owns malloc (address, thread) calls hooks on each allocation instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVCAP_SANITIZER_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVCAP_SANITIZER_MALLOC 1
#endif
#endif

#if defined(ORVCAP_SANITIZER_MALLOC)

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {
void CountedByHook(const volatile void*, std::size_t) { orvcap_test::Count(); }
void FreedByHook(const volatile void*) {}
// The sanitizer installs the hooks only as a pair.
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(CountedByHook, FreedByHook);
}  // namespace

#else

// The C library's own allocator, under the names it exports beside the public ones.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);

// The process's allocator: the C library's, counted. free and the C library's other entry points
// (malloc_usable_size and the like) work on the same heap.
void* malloc(std::size_t size) {
  orvcap_test::Count();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  orvcap_test::Count();
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  orvcap_test::Count();
  return __libc_realloc(p, size);
}
void free(void* p) { __libc_free(p); }
void* memalign(std::size_t alignment, std::size_t size) {
  orvcap_test::Count();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  orvcap_test::Count();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  orvcap_test::Count();
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr && size != 0) return ENOMEM;
  *out = p;
  return 0;
}
}

#endif
