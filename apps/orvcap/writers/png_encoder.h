// The PNG file of a single 16-bit DIB frame (RGB555), encoded by libpng as 8-bit RGB.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/expected.h"

namespace writers {

// The PNG file's bytes of a DIB of `width` x `height` (rows bottom-up when the height is positive,
// padded to 4 bytes). An error when `dib` is shorter than that or the encoder fails.
host::Expected<std::vector<std::uint8_t>> EncodePng(int width, int height, std::span<const std::uint8_t> dib);

}  // namespace writers
