#include "board/content_stamp.h"

#include <atomic>

namespace board {

std::uint64_t NewContentStamp() {
  // Several boards (and a file source's thread) may stamp at once; only uniqueness matters.
  static std::atomic<std::uint64_t> last{kNoStamp};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace board
