// A loadable module with a thread-local block of its own, as the media writers module has one: the
// dynamic loader allocates a thread's copy with malloc when the thread first touches it.
#include <cstddef>

namespace {

// 40 bytes, the size of the media writers module's block.
constexpr std::size_t kBlockBytes = 40;
thread_local char block[kBlockBytes];

}  // namespace

// The calling thread's copy of the block, allocated by this call if it is the thread's first.
extern "C" __attribute__((visibility("default"))) void* ThreadBlock() { return block; }
