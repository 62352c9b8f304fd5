/*
 * Turns RGB555 bitmaps stored bottom row first into top-down pictures of a chosen pixel format, at
 * the same size. Make checks the format and size and sets up a libswscale context once, and
 * Convert then uses that context for each frame. A null context marks RGB15, which only needs its
 * rows reordered. The converter owns the context and frees it when destroyed.
 */
#include "frame_conversion.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <string>
#include <string_view>

#include "writers/dib_stride.h"

namespace camera {
namespace {

AVPixelFormat AvFormatOf(PixelFormat format) {
  switch (format) {
    case PixelFormat::Rgb15:
      return AV_PIX_FMT_RGB555LE;
    case PixelFormat::Yuy2:
      return AV_PIX_FMT_YUYV422;
    case PixelFormat::Nv12:
      return AV_PIX_FMT_NV12;
    case PixelFormat::I420:
      return AV_PIX_FMT_YUV420P;
  }
  return AV_PIX_FMT_NONE;
}

}  // namespace

host::Expected<std::unique_ptr<FrameConverter>> FrameConverter::Make(PixelFormat format, int width, int height) {
  const std::string what =
      std::string(PixelFormatName(format)) + " at " + std::to_string(width) + "x" + std::to_string(height);
  if (width <= 0 || height <= 0) return host::Error{"no frames of " + what};
  // When a format needs both dimensions even and both are odd, as in 641x481, the message names
  // the width.
  if ((NeedsEvenWidth(format) && width % 2 != 0) || (NeedsEvenHeight(format) && height % 2 != 0)) {
    return host::Error{what + " needs an even " + (width % 2 != 0 && NeedsEvenWidth(format) ? "width" : "height")};
  }
  // RGB15 is the driver's own bytes: its rows are only turned top-down.
  if (format == PixelFormat::Rgb15)
    return std::unique_ptr<FrameConverter>(new FrameConverter(format, width, height, nullptr));
  // Source and target sizes are equal, so only the pixel format changes, never the picture's
  // dimensions.
  SwsContext* scaler = sws_getContext(width, height, AV_PIX_FMT_RGB555LE, width, height, AvFormatOf(format),
                                      SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (scaler == nullptr) return host::Error{"libswscale cannot convert RGB555 into " + what};
  {
    // The driver's RGB takes the full range; the YUV formats are limited-range BT.601, as a
    // camera's.
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    // Contrast and saturation are 16.16 fixed point, so 1 << 16 is a factor of 1.0; with
    // brightness 0 the picture keeps its levels apart from the range conversion.
    constexpr int kFullRange = 1, kLimitedRange = 0, kBrightness = 0, kContrast = 1 << 16, kSaturation = 1 << 16;
    sws_setColorspaceDetails(scaler, bt601, kFullRange, bt601, kLimitedRange, kBrightness, kContrast, kSaturation);
  }
  return std::unique_ptr<FrameConverter>(new FrameConverter(format, width, height, scaler));
}

FrameConverter::FrameConverter(PixelFormat format, int width, int height, void* scaler)
    : width_(width), height_(height), layout_(LayoutOf(format, width, height)), scaler_(scaler) {}

// sws_freeContext accepts null, so an RGB15 converter needs no case of its own.
FrameConverter::~FrameConverter() { sws_freeContext(static_cast<SwsContext*>(scaler_)); }

bool FrameConverter::Convert(std::span<const std::uint8_t> dib, std::span<std::uint8_t> out) const {
  const std::size_t dibStride = writers::DibStride(width_);
  // Both sizes are checked before a byte is touched: with rows of 1280 bytes, a 640x480 DIB must
  // hold at least 614400. Larger spans are accepted.
  if (dib.size() < dibStride * height_ || out.size() < layout_.bytes) return false;
  if (scaler_ == nullptr) {
    return writers::CopyDibTopDown(dib, width_, height_, out.data(), static_cast<std::size_t>(layout_.stride[0]));
  }
  // The DIB's last row is the picture's top: read upwards from it.
  const std::uint8_t* top = dib.data() + dibStride * (height_ - 1);
  const std::uint8_t* source[1] = {top};
  // The negative stride makes libswscale step back through memory. With 480 rows of 1280 bytes it
  // starts at byte 613120 and ends with the row at byte 0.
  const int sourceStride[1] = {-static_cast<int>(dibStride)};
  // libswscale takes up to four planes; the ones the layout lacks stay null with stride 0.
  std::uint8_t* planes[4] = {};
  int strides[4] = {};
  for (int p = 0; p < layout_.planes; ++p) {
    planes[p] = out.data() + layout_.offset[p];
    strides[p] = layout_.stride[p];
  }
  sws_scale(static_cast<SwsContext*>(scaler_), source, sourceStride, 0, height_, planes, strides);
  return true;
}

}  // namespace camera
