// Decoded pictures of odd sizes, pixel formats, colour spaces, ranges, sample aspects and field
// structure, as a damaged or unusual file can give them, through the file source's conversion
// into the board's raster: nothing is read or written outside the picture's planes or the
// raster's picture, whose black sample after each line stays black.
#include <cstdint>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include "board/media/picture_converter.h"
#include "board/video_standard.h"

namespace {

constexpr AVPixelFormat kFormats[] = {
    AV_PIX_FMT_YUV420P,  AV_PIX_FMT_YUV422P,   AV_PIX_FMT_YUV444P,    AV_PIX_FMT_YUVJ420P,    AV_PIX_FMT_YUVJ422P,
    AV_PIX_FMT_YUV440P,  AV_PIX_FMT_YUV411P,   AV_PIX_FMT_YUV410P,    AV_PIX_FMT_NV12,        AV_PIX_FMT_NV21,
    AV_PIX_FMT_YUYV422,  AV_PIX_FMT_UYVY422,   AV_PIX_FMT_RGB24,      AV_PIX_FMT_BGR24,       AV_PIX_FMT_RGBA,
    AV_PIX_FMT_BGR0,     AV_PIX_FMT_GBRP,      AV_PIX_FMT_GRAY8,      AV_PIX_FMT_GRAY16LE,    AV_PIX_FMT_YA8,
    AV_PIX_FMT_PAL8,     AV_PIX_FMT_MONOBLACK, AV_PIX_FMT_RGB565LE,   AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_P010LE,
    AV_PIX_FMT_YUVA420P, AV_PIX_FMT_RGB48LE,   AV_PIX_FMT_YUV444P16LE};
constexpr int kMaxSide = 1100;
constexpr int kHeaderBytes = 12;

int Side(const std::uint8_t* p) { return 1 + (p[0] | p[1] << 8) % kMaxSide; }
int Signed16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | p[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderBytes) return 0;
  AVFrame* frame = av_frame_alloc();
  frame->width = Side(data);
  frame->height = Side(data + 2);
  frame->format = kFormats[data[4] % (sizeof kFormats / sizeof kFormats[0])];
  frame->colorspace = static_cast<AVColorSpace>(data[5] % AVCOL_SPC_NB);
  frame->color_range = static_cast<AVColorRange>(data[6] % AVCOL_RANGE_NB);
  std::uint8_t flags = data[7];
  frame->interlaced_frame = flags & 1;
  frame->sample_aspect_ratio = {Signed16(data + 8), Signed16(data + 10)};
  if (av_frame_get_buffer(frame, 0) < 0) {
    av_frame_free(&frame);
    return 0;
  }
  // The planes filled from the rest of the input, over and over.
  const std::uint8_t* fill = data + kHeaderBytes;
  std::size_t fillSize = size - kHeaderBytes;
  for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->buf[plane] != nullptr; ++plane) {
    std::uint8_t* bytes = frame->buf[plane]->data;
    for (std::size_t i = 0; i < frame->buf[plane]->size; ++i) bytes[i] = fillSize ? fill[i % fillSize] : 0;
  }

  board::Standard standard = (flags & 2) != 0 ? board::Standard::Pal : board::Standard::Ntsc;
  const board::StandardTiming& t = board::TimingOf(standard);
  board::Raster raster;
  raster.Resize(t.activeWidth, 2 * t.activeLinesPerField);
  board::PictureConverter converter;
  board::Fit fit = (flags & 4) != 0 ? board::Fit::Stretch : board::Fit::Aspect;
  for (int field = 0; field < 2; ++field) {
    unsigned wrote = converter.Convert(*frame, field, fit, raster);
    if (wrote > 3) __builtin_trap();
    const board::Placement& p = converter.LastPlacement();
    if (wrote != 0 && (p.left < 0 || p.top < 0 || p.left + p.width > raster.Width() ||
                       p.top + p.height > raster.Height() || p.height % 2 != 0)) {
      __builtin_trap();
    }
  }
  for (int line = 0; line < raster.Height(); ++line) {
    int x = raster.Width();
    if (raster.Y(line)[x] != 16 || raster.Cb(line)[x] != 128 || raster.Cr(line)[x] != 128) __builtin_trap();
  }
  av_frame_free(&frame);
  return 0;
}
