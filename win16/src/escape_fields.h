// The fields of the display driver's private escapes, decoded by name for the call trace.
#pragma once

#include <cstdint>
#include <span>

#include "win16/trace.h"
#include "win16/types.h"

namespace win16 {

// Adds the named fields of the packet `in` and, when `result` is success, the output fields that
// the caller reads from `out`. None is named "call", "time" or "result": every line has those.
// Packets shorter than their code's layout get no fields.
void AddEscapeFields(TraceLine& line, INT16 code, std::span<const std::uint8_t> in,
                     std::span<const std::uint8_t> out, INT16 result);

}  // namespace win16
