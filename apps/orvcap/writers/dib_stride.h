// The row layout of the 16-bit DIBs the writers take.
#pragma once

#include <cstddef>

namespace writers {

// The DIB line size of a 16-bit row: padded to 4 bytes.
std::size_t DibStride(int width);

}  // namespace writers
