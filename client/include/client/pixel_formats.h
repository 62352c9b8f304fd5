// The raw video formats the clients hand the driver's frames on in (the camera node, the GStreamer
// element), and where the planes of a frame of each lie in its block: the usual layouts of those
// formats (GStreamer's defaults: every plane's rows padded to 4 bytes, the planes one after another
// in one block), so that a consumer reading the block with or without the strides finds the same
// pixels.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace client {

// RGB15 is the driver's own RGB555; the YUV formats are limited-range BT.601, as cameras give them.
enum class PixelFormat { Rgb15, Yuy2, Nv12, I420 };

// Every format, in the order the camera node offers them: the ones browsers take first.
inline constexpr std::array<PixelFormat, 4> kPixelFormats{PixelFormat::Yuy2, PixelFormat::Nv12, PixelFormat::I420,
                                                          PixelFormat::Rgb15};

// "RGB15", "YUY2", "NV12", "I420": the names GStreamer's caps and PipeWire's formats give them.
constexpr std::string_view PixelFormatName(PixelFormat format) {
  switch (format) {
    case PixelFormat::Rgb15:
      return "RGB15";
    case PixelFormat::Yuy2:
      return "YUY2";
    case PixelFormat::Nv12:
      return "NV12";
    case PixelFormat::I420:
      return "I420";
  }
  return "";
}

// Whether the format halves the colour horizontally (the YUV formats) and vertically (NV12,
// I420): its frames then take only even widths (and heights).
constexpr bool NeedsEvenWidth(PixelFormat format) { return format != PixelFormat::Rgb15; }
constexpr bool NeedsEvenHeight(PixelFormat format) {
  return format == PixelFormat::Nv12 || format == PixelFormat::I420;
}

// Where the planes of one frame lie in its block.
struct FrameLayout {
  int planes = 0;
  std::array<std::size_t, 3> offset{};  // from the start of the block
  std::array<int, 3> stride{};          // bytes from one row of the plane to the next
  std::size_t bytes = 0;                // the whole block
};

constexpr FrameLayout LayoutOf(PixelFormat format, int width, int height) {
  constexpr int kRowAlign = 4;
  constexpr int kPackedBytes = 2;  // RGB555 and YUY2 take two bytes a pixel
  auto roundUp = [](int value, int step) { return (value + step - 1) / step * step; };
  FrameLayout layout;
  const int lumaStride = roundUp(width, kRowAlign);
  const int chromaRows = roundUp(height, 2) / 2;
  const std::size_t lumaBytes = static_cast<std::size_t>(lumaStride) * static_cast<std::size_t>(roundUp(height, 2));
  switch (format) {
    case PixelFormat::Rgb15:
    case PixelFormat::Yuy2:
      layout.planes = 1;
      layout.stride[0] = roundUp(width * kPackedBytes, kRowAlign);
      layout.bytes = static_cast<std::size_t>(layout.stride[0]) * static_cast<std::size_t>(height);
      break;
    case PixelFormat::Nv12:
      layout.planes = 2;
      layout.stride = {lumaStride, lumaStride, 0};
      layout.offset = {0, lumaBytes, 0};
      layout.bytes = lumaBytes + static_cast<std::size_t>(lumaStride) * static_cast<std::size_t>(chromaRows);
      break;
    case PixelFormat::I420: {
      const int chromaStride = roundUp(roundUp(width, 2) / 2, kRowAlign);
      const std::size_t chromaBytes = static_cast<std::size_t>(chromaStride) * static_cast<std::size_t>(chromaRows);
      layout.planes = 3;
      layout.stride = {lumaStride, chromaStride, chromaStride};
      layout.offset = {0, lumaBytes, lumaBytes + chromaBytes};
      layout.bytes = lumaBytes + 2 * chromaBytes;
      break;
    }
  }
  return layout;
}

}  // namespace client
