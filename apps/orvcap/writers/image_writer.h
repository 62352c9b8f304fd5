// Writes a single 16-bit DIB frame (RGB555, rows bottom-up when the height is positive) as an
// image file: BMP or PNG, by the file name's extension.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "host/expected.h"

namespace writers {

enum class ImageKind { Bmp, Png, Unknown };
ImageKind ImageKindOf(const std::string& path);

// An error when the frame is shorter than its size or the file cannot be written. The file is
// written whole or not at all (WriteWholeFile).
host::Status WriteImage(const std::string& path, int width, int height, std::span<const std::uint8_t> dib);

}  // namespace writers
