// Names for what a piece of memory holds: every call gives a number no earlier call in the
// process gave (never 0), so that a copy of something derived from that content can be known
// current by comparing two numbers instead of the content itself.
#pragma once

#include <cstdint>

namespace board {

// 0 names nothing: a holder that was never stamped.
constexpr std::uint64_t kNoStamp = 0;

std::uint64_t NewContentStamp();
// `count` new stamps at once: the first of `count` consecutive ones.
std::uint64_t NewContentStamps(std::uint64_t count);

}  // namespace board
