#include "client/frame_conversion.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <string>
#include <string_view>

#include "client/dib_stride.h"

namespace client {
namespace {

constexpr int kRgb24Bytes = 3;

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
  if ((NeedsEvenWidth(format) && width % 2 != 0) || (NeedsEvenHeight(format) && height % 2 != 0)) {
    return host::Error{what + " needs an even " + (width % 2 != 0 && NeedsEvenWidth(format) ? "width" : "height")};
  }
  auto converter = std::unique_ptr<FrameConverter>(new FrameConverter(format, width, height));
  // RGB15 is the driver's own bytes: its rows are only turned top-down.
  if (format == PixelFormat::Rgb15) return converter;
  // libswscale reads a 5-bit level straight into YUV as so many 32nds of full scale (31 as 248 of
  // 255), but widens it to 8 bits with its top bits repeated (31 as 255): the frame goes through
  // RGB24 first, so that the driver's white is the YUV formats' white.
  converter->widen_ = sws_getContext(width, height, AV_PIX_FMT_RGB555LE, width, height, AV_PIX_FMT_RGB24, SWS_POINT,
                                     nullptr, nullptr, nullptr);
  converter->scaler_ = sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, AvFormatOf(format), SWS_BILINEAR,
                                      nullptr, nullptr, nullptr);
  if (converter->widen_ == nullptr || converter->scaler_ == nullptr) {
    return host::Error{"libswscale cannot convert RGB555 into " + what};
  }
  // The driver's RGB takes the full range; the YUV formats are limited-range BT.601, as a
  // camera's.
  const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
  constexpr int kFullRange = 1, kLimitedRange = 0, kBrightness = 0, kContrast = 1 << 16, kSaturation = 1 << 16;
  sws_setColorspaceDetails(static_cast<SwsContext*>(converter->scaler_), bt601, kFullRange, bt601, kLimitedRange,
                           kBrightness, kContrast, kSaturation);
  converter->rgb_.resize(static_cast<std::size_t>(width) * kRgb24Bytes * static_cast<std::size_t>(height));
  return converter;
}

FrameConverter::FrameConverter(PixelFormat format, int width, int height)
    : width_(width), height_(height), layout_(LayoutOf(format, width, height)) {}

FrameConverter::~FrameConverter() {
  sws_freeContext(static_cast<SwsContext*>(scaler_));
  sws_freeContext(static_cast<SwsContext*>(widen_));
}

bool FrameConverter::Convert(std::span<const std::uint8_t> dib, std::span<std::uint8_t> out) {
  if (out.size() < layout_.bytes) return false;
  FramePlanes planes;
  for (int p = 0; p < layout_.planes; ++p) {
    planes.data[p] = out.data() + layout_.offset[p];
    planes.stride[p] = layout_.stride[p];
  }
  return Convert(dib, planes);
}

bool FrameConverter::Convert(std::span<const std::uint8_t> dib, const FramePlanes& out) {
  const std::size_t dibStride = DibStride(width_);
  if (dib.size() < dibStride * height_) return false;
  if (scaler_ == nullptr) {
    return CopyDibTopDown(dib, width_, height_, out.data[0], static_cast<std::size_t>(out.stride[0]));
  }
  // The DIB's last row is the picture's top: read upwards from it.
  const std::uint8_t* top[1] = {dib.data() + dibStride * (height_ - 1)};
  const int topStride[1] = {-static_cast<int>(dibStride)};
  std::uint8_t* rgb[1] = {rgb_.data()};
  const int rgbStride[1] = {width_ * kRgb24Bytes};
  sws_scale(static_cast<SwsContext*>(widen_), top, topStride, 0, height_, rgb, rgbStride);
  std::uint8_t* planes[4] = {};
  int strides[4] = {};
  for (int p = 0; p < layout_.planes; ++p) {
    planes[p] = out.data[p];
    strides[p] = out.stride[p];
  }
  const std::uint8_t* widened[1] = {rgb_.data()};
  sws_scale(static_cast<SwsContext*>(scaler_), widened, rgbStride, 0, height_, planes, strides);
  return true;
}

}  // namespace client
