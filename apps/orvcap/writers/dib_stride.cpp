/*
 * Rounds a 16-bit row up to a whole number of 4-byte units.
 */
#include "writers/dib_stride.h"

namespace writers {
namespace {

constexpr std::size_t kBytesPerPixel = 2;
constexpr std::size_t kRowAlignment = 4;

}  // namespace

std::size_t DibStride(int width) {
  // Width 3: 6 + 3 = 9, 9 / 4 = 2, so 8.
  return (static_cast<std::size_t>(width) * kBytesPerPixel + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
}

}  // namespace writers
