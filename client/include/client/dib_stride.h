// The row layout of the 16-bit DIBs the driver captures, and their rows copied top-down, for
// every client that hands frames on top row first (the tool's writers, the element).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace client {

// The DIB line size of a 16-bit row: padded to 4 bytes.
std::size_t DibStride(int width);

// Copies the rows of `width` 16-bit pixels of `dib`, a DIB of `height` rows (bottom-up for a
// positive height, top-down for a negative one, as its header gives it), into `top`, top row
// first, one every `stride` bytes. False, copying nothing, when `dib` holds fewer rows than that.
bool CopyDibTopDown(std::span<const std::uint8_t> dib, int width, int height, std::uint8_t* top, std::size_t stride);

}  // namespace client
