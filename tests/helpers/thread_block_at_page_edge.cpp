// Loads a module with a thread-local block and has the dynamic loader allocate the main thread's
// copy 16 bytes past a page boundary, then exits with it in place, so that the leak check at exit
// sees that copy among the thread's blocks:
//
//   thread_block_at_page_edge MODULE    writes the copy's offset in its page on standard output
//
// The allocator hands out blocks of one size from a run of them, each the same step from the one
// before, and holds a freed block back for a while before it gives it out again; blocks of the
// copy's size are taken and freed until the next one falls at that offset. Exit status 1 and a line
// on standard error when the module cannot be loaded.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::uintptr_t kPage = 4096;
constexpr std::uintptr_t kEdgeOffset = 16;
constexpr std::size_t kBlockBytes = 40;  // the module's block
constexpr int kMostBlocks = 100000;

// Where the allocator put a block of the copy's size.
std::uintptr_t Take() {
  void* taken = std::malloc(kBlockBytes);
  auto at = reinterpret_cast<std::uintptr_t>(taken);
  std::free(taken);
  return at;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: thread_block_at_page_edge MODULE\n");
    return 1;
  }
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  auto* block = module != nullptr ? reinterpret_cast<void* (*)()>(dlsym(module, "ThreadBlock")) : nullptr;
  if (block == nullptr) {
    std::fprintf(stderr, "thread_block_at_page_edge: %s\n", dlerror());
    return 1;
  }
  std::uintptr_t last = Take();
  for (int i = 0; i < kMostBlocks; ++i) {
    std::uintptr_t next = Take();
    std::uintptr_t step = next - last;
    last = next;
    if ((last + step) % kPage == kEdgeOffset) break;
  }
  std::printf("%ju\n", static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(block()) % kPage));
  std::fflush(stdout);
  return 0;
}
