// The driver's frames (16-bit RGB555 DIBs, rows bottom-up and padded to 4 bytes) turned top-down
// into the layouts of pixel_formats.h: YUY2, NV12 and I420 (limited-range BT.601) and the
// driver's own RGB15. On libswscale; the header names none of its types.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "client/pixel_formats.h"
#include "host/expected.h"

namespace client {

// Where the planes of one frame lie in the caller's memory: each plane's top row and the bytes
// from one row to the next.
struct FramePlanes {
  std::array<std::uint8_t*, 3> data{};
  std::array<int, 3> stride{};
};

// Turns frames of one size into one format. Made once per format and size; converting allocates
// nothing. One thread converts at a time.
class FrameConverter {
 public:
  // An error when the size does not suit the format (an odd width or height where the format
  // halves the colour), or libswscale has no such conversion.
  static host::Expected<std::unique_ptr<FrameConverter>> Make(PixelFormat format, int width, int height);
  ~FrameConverter();
  FrameConverter(const FrameConverter&) = delete;
  FrameConverter& operator=(const FrameConverter&) = delete;

  const FrameLayout& Layout() const { return layout_; }
  // Converts `dib` (at least `height` bottom-up rows of the size) into `out` (at least
  // Layout().bytes), top row first. False, writing nothing, when either is too short.
  bool Convert(std::span<const std::uint8_t> dib, std::span<std::uint8_t> out);
  // The same into `planes`, Layout().planes of them, each with room for the format's rows of the
  // size at its stride (a mapped video frame's). False, writing nothing, when `dib` is too short.
  bool Convert(std::span<const std::uint8_t> dib, const FramePlanes& planes);

 private:
  FrameConverter(PixelFormat format, int width, int height);

  int width_, height_;
  FrameLayout layout_;
  // The SwsContexts, none for RGB15, whose rows are copied: the driver's RGB555 widened to RGB24
  // (its 5-bit levels to 8 bits with the top bits repeated), then RGB24 into the format.
  void* widen_ = nullptr;
  void* scaler_ = nullptr;
  std::vector<std::uint8_t> rgb_;  // the widened frame
};

}  // namespace client
