// What the tool sees of the PNG encoder (png_encoder.h): an abstract interface, so that the
// encoder and libpng live in a module of their own (orvcap_png_encoder.so), loaded only by the
// snapshots written as PNG files. The header names no type of libpng.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/expected.h"
#include "win16/host/host_module.h"

namespace writers {

// The module's one object.
class PngEncoder {
 public:
  // The bytes of a PNG file of a 16-bit DIB of `width` x `height` (rows bottom-up when the height
  // is positive), which holds at least the rows of that size.
  virtual host::Expected<std::vector<std::uint8_t>> EncodePng(int width, int height,
                                                              std::span<const std::uint8_t> dib) = 0;

 protected:
  ~PngEncoder() = default;
};

}  // namespace writers

// The module orvcap_png_encoder.so; its interface version is raised whenever this interface changes.
WIN16_HOST_MODULE_INTERFACE(writers::PngEncoder, orvcap_png_encoder, 1, "PNG encoder", "the tool", "PNG encoder");
