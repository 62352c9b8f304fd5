#include "board/content_stamp.h"

#include <atomic>

namespace board {

namespace {

// Several boards (and a file source's thread) may stamp at once; only uniqueness matters.
std::atomic<std::uint64_t> last{kNoStamp};

}  // namespace

std::uint64_t NewContentStamp() { return NewContentStamps(1); }

std::uint64_t NewContentStamps(std::uint64_t count) { return last.fetch_add(count, std::memory_order_relaxed) + 1; }

}  // namespace board
