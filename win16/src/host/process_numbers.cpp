#include "win16/host/process_numbers.h"

#include <atomic>

namespace win16 {
namespace {

// Any thread of the process may ask; only uniqueness matters.
std::atomic<std::uint64_t> last{0};

}  // namespace

std::uint64_t NewProcessNumbers(std::uint64_t count) { return last.fetch_add(count, std::memory_order_relaxed) + 1; }

}  // namespace win16
