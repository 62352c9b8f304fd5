/*
 * Works out the row length of a DIB with 2 bytes per pixel and copies such a DIB, whichever way up
 * it is stored, into a top-down buffer with its own stride.
 */
#include "client/dib_stride.h"

#include <cstdlib>
#include <cstring>

namespace client {
namespace {

constexpr std::size_t kBytesPerPixel = 2;
constexpr std::size_t kRowAlignment = 4;

}  // namespace

// Rounds up to a multiple of 4: width 175 needs 350 bytes and gets 352, width 176 needs exactly
// 352.
std::size_t DibStride(int width) {
  return (static_cast<std::size_t>(width) * kBytesPerPixel + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
}

bool CopyDibTopDown(std::span<const std::uint8_t> dib, int width, int height, std::uint8_t* top, std::size_t stride) {
  const std::size_t dibStride = DibStride(width);
  const auto rows = static_cast<std::size_t>(std::abs(height));
  // Checked before the first copy, so a short DIB leaves `top` untouched.
  if (dib.size() < dibStride * rows) return false;
  const std::size_t rowBytes = kBytesPerPixel * static_cast<std::size_t>(width);
  const bool bottomUp = height > 0;
  for (std::size_t y = 0; y < rows; ++y) {
    // A positive height means the bottom row is stored first: with 144 rows, output row 0 comes
    // from stored row 143.
    const std::size_t from = bottomUp ? rows - 1 - y : y;
    std::memcpy(top + y * stride, dib.data() + from * dibStride, rowBytes);
  }
  return true;
}

}  // namespace client
