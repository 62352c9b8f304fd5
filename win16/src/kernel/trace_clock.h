// The time a trace line carries. The trace lies below the platform clock (mmsystem/clock.h), which
// hands it its reading when the platform library is loaded.
#pragma once

#include <cstdint>

namespace win16::detail {

// Microseconds on the clock that stamps the trace's lines.
using TraceClock = std::uint64_t (*)();
// Makes `clock` the one the trace's lines read; until one is given, a line carries time 0.
void SetTraceClock(TraceClock clock);

}  // namespace win16::detail
