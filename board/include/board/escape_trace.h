// The capture driver's escapes described by name for the call trace: what the board's display
// driver, and any display driver standing in for it, adds to the trace line of an Escape.
#pragma once

#include <cstdint>
#include <span>

#include "win16/kernel/trace.h"
#include "win16/kernel/types.h"

namespace board {

// Adds the named fields of the packet `in` and, when `result` is success, the output fields that
// the caller reads from `out`. None is named "call", "time" or "result": every line has those.
// Packets shorter than their code's layout, and other codes, get no fields.
void DescribeEscape(win16::TraceLine& line, INT16 code, std::span<const std::uint8_t> in,
                    std::span<const std::uint8_t> out, INT16 result);

}  // namespace board
