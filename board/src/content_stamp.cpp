#include "board/content_stamp.h"

#include "win16/host/process_numbers.h"

namespace board {

// The board's code is linked into the programs and into the file player module alike: the stamps
// come from the platform library's one counter, so that they are unique in the process whichever
// copy gives them.
std::uint64_t NewContentStamp() { return NewContentStamps(1); }

std::uint64_t NewContentStamps(std::uint64_t count) { return win16::NewProcessNumbers(count); }

}  // namespace board
