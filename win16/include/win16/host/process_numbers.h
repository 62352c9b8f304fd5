// Numbers unique in the whole process: one counter in the platform library, which the programs
// and every module they load share, so that code linked into several of them (the board in the
// tool and in the file player module) still draws from one sequence.
#pragma once

#include <cstdint>

namespace win16 {

// The first of `count` consecutive numbers that no earlier call in the process gave; never 0.
std::uint64_t NewProcessNumbers(std::uint64_t count);

}  // namespace win16
