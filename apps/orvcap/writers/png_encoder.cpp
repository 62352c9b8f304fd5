#include "writers/png_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include <cstdlib>
#include <memory>
#include <string>

#include "client/dib_stride.h"

namespace writers {
namespace {

std::uint8_t Expand5(unsigned v) { return static_cast<std::uint8_t>(v << 3 | v >> 2); }

struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// The frame's pixels as 8-bit RGB, top row first, into `frame`'s picture.
void FillRgb24(int width, int height, std::span<const std::uint8_t> image, AVFrame& frame) {
  const int rows = std::abs(height);
  const std::size_t stride = client::DibStride(width);
  for (int y = 0; y < rows; ++y) {
    int from = height > 0 ? rows - 1 - y : y;
    const std::uint8_t* line = image.data() + stride * static_cast<std::size_t>(from);
    std::uint8_t* rgb = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
    for (int x = 0; x < width; ++x) {
      unsigned pixel = line[2 * x] | line[2 * x + 1] << 8;
      rgb[3 * x] = Expand5(pixel >> 10 & 31);
      rgb[3 * x + 1] = Expand5(pixel >> 5 & 31);
      rgb[3 * x + 2] = Expand5(pixel & 31);
    }
  }
}

// The frame as a PNG file's bytes, encoded by libavcodec's PNG encoder from 8-bit RGB.
host::Expected<std::vector<std::uint8_t>> Png(int width, int height, std::span<const std::uint8_t> image) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  std::unique_ptr<AVCodecContext, CodecContextFree> context(codec ? avcodec_alloc_context3(codec) : nullptr);
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (!context || !frame || !packet) {
    return host::Error{codec == nullptr ? "the PNG encoder is missing from libavcodec" : "out of memory"};
  }
  context->width = width;
  context->height = std::abs(height);
  context->pix_fmt = AV_PIX_FMT_RGB24;
  context->time_base = AVRational{1, 1};
  frame->width = context->width;
  frame->height = context->height;
  frame->format = AV_PIX_FMT_RGB24;
  int rc = avcodec_open2(context.get(), codec, nullptr);
  if (rc >= 0) rc = av_frame_get_buffer(frame.get(), 0);
  if (rc >= 0) {
    FillRgb24(width, height, image, *frame);
    rc = avcodec_send_frame(context.get(), frame.get());
  }
  if (rc >= 0) rc = avcodec_receive_packet(context.get(), packet.get());
  if (rc < 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    return host::Error{std::string("cannot encode the PNG image: ") + text};
  }
  return std::vector<std::uint8_t>(packet->data, packet->data + packet->size);
}

}  // namespace

host::Expected<std::vector<std::uint8_t>> EncodePng(int width, int height, std::span<const std::uint8_t> dib) {
  if (width <= 0 || height == 0) return host::Error{"no image size"};
  std::size_t size = client::DibStride(width) * static_cast<std::size_t>(std::abs(height));
  if (dib.size() < size) {
    return host::Error{"a frame of " + std::to_string(dib.size()) + " bytes is shorter than its size"};
  }
  return Png(width, height, dib.first(size));
}

}  // namespace writers
