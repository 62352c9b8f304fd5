/*
 * Turns a bottom-up DIB into top-down rows at the caller's stride.
 */
#include "dib_rows.h"

#include <cstring>

#include "writers/dib_stride.h"

namespace orvcap_gst {

constexpr std::size_t kBytesPerPixel = 2;

bool CopyDibTopDown(std::span<const std::uint8_t> dib, int width, int height, std::uint8_t* top, std::size_t stride) {
  const std::size_t dibStride = writers::DibStride(width);
  const auto rows = static_cast<std::size_t>(height);
  if (dib.size() < dibStride * rows) return false;
  const std::size_t rowBytes = kBytesPerPixel * static_cast<std::size_t>(width);
  for (std::size_t y = 0; y < rows; ++y) {
    // With 240 rows, y 0 reads DIB row 239. Only pixels are copied: at width 3, 6 bytes of each
    // 8-byte row.
    std::memcpy(top + y * stride, dib.data() + (rows - 1 - y) * dibStride, rowBytes);
  }
  return true;
}

}  // namespace orvcap_gst
