#include "board/media/picture_converter.h"

#include <algorithm>
#include <climits>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libavutil/rational.h>
#include <libswscale/swscale.h>
}

namespace board {
namespace {

constexpr Ycc kBlack{16, 128, 128};
// The picture height from which a file that does not name its colour space is taken to be HD
// (BT.709); smaller pictures are BT.601.
constexpr int kHdHeight = 720;
constexpr int kMatrixShift = 14;
constexpr double kMatrixOne = 1 << kMatrixShift;
// The Y'CbCr code ranges of the limited range: 219 steps of luma, 224 of each colour difference.
constexpr double kLumaSteps = 219, kChromaSteps = 224;
constexpr int kLowestCode = 1, kHighestCode = 254;

struct LumaWeights {
  double kr, kb;
};
constexpr LumaWeights kBt601{0.299, 0.114}, kBt709{0.2126, 0.0722}, kBt2020{0.2627, 0.0593}, kSmpte240{0.212, 0.087},
    kFcc{0.30, 0.11};

// The pixel format without the "J" (full-range) variants, which the scaler no longer wants;
// `full` is set when the format implied the full range.
AVPixelFormat PlainFormat(AVPixelFormat format, bool& full) {
  full = true;
  switch (format) {
    case AV_PIX_FMT_YUVJ420P:
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
      return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
      return AV_PIX_FMT_YUV411P;
    default:
      full = false;
      return format;
  }
}

// The luma weights of a Y'CbCr picture's colour space.
LumaWeights WeightsOf(AVColorSpace space, int height) {
  switch (space) {
    case AVCOL_SPC_BT709:
      return kBt709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return kBt601;
    case AVCOL_SPC_FCC:
      return kFcc;
    case AVCOL_SPC_SMPTE240M:
      return kSmpte240;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return kBt2020;
    default:
      return height >= kHdHeight ? kBt709 : kBt601;
  }
}

// E'Y, P'b, P'r of one colour space to R'G'B' and back.
void ToRgb(const LumaWeights& w, const double in[3], double rgb[3]) {
  rgb[0] = in[0] + 2 * (1 - w.kr) * in[2];
  rgb[2] = in[0] + 2 * (1 - w.kb) * in[1];
  rgb[1] = (in[0] - w.kr * rgb[0] - w.kb * rgb[2]) / (1 - w.kr - w.kb);
}

void FromRgb(const LumaWeights& w, const double rgb[3], double out[3]) {
  out[0] = w.kr * rgb[0] + (1 - w.kr - w.kb) * rgb[1] + w.kb * rgb[2];
  out[1] = (rgb[2] - out[0]) / (2 * (1 - w.kb));
  out[2] = (rgb[0] - out[0]) / (2 * (1 - w.kr));
}

// The matrix from limited-range Y'CbCr codes of `from` (less their offsets) to BT.601's.
void MatrixTo601(const LumaWeights& from, std::int32_t (&matrix)[3][3]) {
  const double steps[3] = {kLumaSteps, kChromaSteps, kChromaSteps};
  for (int column = 0; column < 3; ++column) {
    double in[3] = {0, 0, 0}, rgb[3], out[3];
    in[column] = 1.0;
    ToRgb(from, in, rgb);
    FromRgb(kBt601, rgb, out);
    for (int row = 0; row < 3; ++row) {
      double codes = out[row] * steps[row] / steps[column];
      matrix[row][column] = static_cast<std::int32_t>(codes * kMatrixOne + (codes < 0 ? -0.5 : 0.5));
    }
  }
}

std::uint8_t Code(std::int32_t offset, std::int32_t value) {
  return static_cast<std::uint8_t>(
      std::clamp(offset + ((value + (1 << (kMatrixShift - 1))) >> kMatrixShift), kLowestCode, kHighestCode));
}

// A line of samples through the matrix, in place. The loop is vectorised (built for the baseline
// processor, for AVX2 and for AVX-512, the best chosen when the module loads): the coefficients are
// read once, so that the stores into the samples, which may alias anything, do not make every
// lane read them again.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void ApplyMatrix(const std::int32_t (&m)[3][3],
                                                                                     std::uint8_t* __restrict y,
                                                                                     std::uint8_t* __restrict cb,
                                                                                     std::uint8_t* __restrict cr,
                                                                                     int n) {
  const std::int32_t yl = m[0][0], yu = m[0][1], yv = m[0][2];
  const std::int32_t ul = m[1][0], uu = m[1][1], uv = m[1][2];
  const std::int32_t vl = m[2][0], vu = m[2][1], vv = m[2][2];
  for (int i = 0; i < n; ++i) {
    std::int32_t l = y[i] - 16, u = cb[i] - 128, v = cr[i] - 128;
    y[i] = Code(16, yl * l + yu * u + yv * v);
    cb[i] = Code(128, ul * l + uu * u + uv * v);
    cr[i] = Code(128, vl * l + vu * u + vv * v);
  }
}

// Whether an interlaced picture of this format and height splits into two fields of whole
// chroma lines, each read with twice the line pitch.
bool SplitsIntoFields(const AVPixFmtDescriptor& desc, int height) {
  if ((desc.flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL)) != 0) return false;
  return height % (2 << desc.log2_chroma_h) == 0;
}

// The scaler may write a little past the end of each line it is given; the black around the
// picture, and the black sample after every line that the decoder's samples outside the picture
// read, are put back on the lines it wrote and the line after them.
void RestoreBorders(Raster& raster, const Placement& p) {
  int right = p.left + p.width;
  auto tail = static_cast<std::size_t>(raster.Stride() - right);
  int end = std::min(p.top + p.height + 1, raster.Height() + 1);
  for (int line = p.top; line < end; ++line) {
    std::uint8_t* planes[3] = {raster.Y(line), raster.Cb(line), raster.Cr(line)};
    const std::uint8_t black[3] = {kBlack.y, kBlack.cb, kBlack.cr};
    for (int i = 0; i < 3; ++i) {
      std::memset(planes[i], black[i], static_cast<std::size_t>(p.left));
      std::memset(planes[i] + right, black[i], tail);
    }
  }
}

}  // namespace

Placement PlacePicture(int width, int height, int sarNum, int sarDen, int rasterWidth, int rasterHeight, Fit fit) {
  if (width <= 0 || height <= 0 || rasterWidth <= 0 || rasterHeight < 2) return {};
  if (fit == Fit::Stretch) return {0, 0, rasterWidth, rasterHeight / 2 * 2};
  if (sarNum <= 0 || sarDen <= 0) sarNum = sarDen = 1;
  // The display shape, reduced so that the products below stay in range.
  int shapeWidth = 1, shapeHeight = 1;
  av_reduce(&shapeWidth, &shapeHeight, std::int64_t{width} * sarNum, std::int64_t{height} * sarDen, INT_MAX);
  std::int64_t dw = std::max(shapeWidth, 1), dh = std::max(shapeHeight, 1);
  Placement p;
  if (dw * rasterHeight >= dh * rasterWidth) {
    // As wide as the raster's shape or wider: the full width, black above and below.
    p.width = rasterWidth;
    std::int64_t lines = (std::int64_t{rasterWidth} * dh + dw) / (2 * dw) * 2;  // nearest even
    p.height = static_cast<int>(std::clamp<std::int64_t>(lines, 2, rasterHeight / 2 * 2));
  } else {
    // Narrower: the full height, black at the sides.
    p.height = rasterHeight / 2 * 2;
    std::int64_t columns = (std::int64_t{p.height} * dw * 2 + dh) / (2 * dh);
    p.width = static_cast<int>(std::clamp<std::int64_t>(columns, 1, rasterWidth));
  }
  p.left = (rasterWidth - p.width) / 2;
  p.top = (rasterHeight - p.height) / 4 * 2;
  return p;
}

PictureConverter::~PictureConverter() { sws_freeContext(sws_); }

bool PictureConverter::Prepare(const Key& key) {
  sws_freeContext(sws_);
  sws_ = nullptr;
  key_ = key;
  const Placement& p = key.placement;
  int sourceHeight = key.fieldHeight != 0 ? key.fieldHeight : key.height;
  int targetHeight = key.fieldHeight != 0 ? p.height / 2 : p.height;
  sws_ = sws_getContext(key.width, sourceHeight, static_cast<AVPixelFormat>(key.format), p.width, targetHeight,
                        AV_PIX_FMT_YUV444P, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (sws_ == nullptr) return false;
  // R'G'B' pictures go to BT.601 in the scaler; Y'CbCr ones keep their matrix there (the scaler
  // converts only the range between Y'CbCr formats) and get BT.601's afterwards.
  const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
  sws_setColorspaceDetails(sws_, bt601, key.fullRange, bt601, 0, 0, 1 << 16, 1 << 16);
  return true;
}

unsigned PictureConverter::Convert(const AVFrame& frame, int field, Fit fit, Raster& raster) {
  if (frame.width <= 0 || frame.height <= 0 || frame.data[0] == nullptr) return 0;
  bool impliedFull = false;
  AVPixelFormat format = PlainFormat(static_cast<AVPixelFormat>(frame.format), impliedFull);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  if (desc == nullptr || sws_isSupportedInput(format) <= 0) return 0;
  bool rgb = (desc->flags & AV_PIX_FMT_FLAG_RGB) != 0 || (desc->flags & AV_PIX_FMT_FLAG_PAL) != 0;
  bool gray = desc->nb_components <= 2 && !rgb;
  bool interlaced = frame.interlaced_frame != 0 && SplitsIntoFields(*desc, frame.height);
  field = field != 0 ? 1 : 0;

  Key key;
  key.width = frame.width;
  key.height = frame.height;
  key.format = format;
  // Grey pictures are full range unless they say otherwise (images, mostly).
  key.fullRange =
      impliedFull || frame.color_range == AVCOL_RANGE_JPEG || (gray && frame.color_range != AVCOL_RANGE_MPEG);
  LumaWeights weights = rgb || gray ? kBt601 : WeightsOf(frame.colorspace, frame.height);
  key.colourSpace = rgb || gray ? AVCOL_SPC_BT470BG : frame.colorspace;
  key.fieldHeight = interlaced ? frame.height / 2 : 0;
  key.placement = PlacePicture(frame.width, frame.height, frame.sample_aspect_ratio.num, frame.sample_aspect_ratio.den,
                               raster.Width(), raster.Height(), fit);
  const Placement& p = key.placement;
  if (p.width <= 0 || p.height <= 0) return 0;
  if (!(p == placement_)) {
    raster.Fill(0, 0, raster.Width(), raster.Height(), kBlack);
    placement_ = p;
  }
  if (sws_ == nullptr || !(key == key_)) {
    if (!Prepare(key)) return 0;
    convertMatrix_ = weights.kr != kBt601.kr || weights.kb != kBt601.kb;
    if (convertMatrix_) MatrixTo601(weights, matrix_);
  }

  int step = interlaced ? 2 : 1;
  int first = p.top + (interlaced ? field : 0);
  const std::uint8_t* source[4] = {};
  int sourcePitch[4] = {};
  for (int plane = 0; plane < 4; ++plane) {
    bool palette = plane == 1 && (desc->flags & AV_PIX_FMT_FLAG_PAL) != 0;
    source[plane] = frame.data[plane];
    sourcePitch[plane] = frame.linesize[plane];
    if (interlaced && !palette && frame.data[plane] != nullptr) {
      source[plane] += static_cast<std::ptrdiff_t>(field) * frame.linesize[plane];
      sourcePitch[plane] *= 2;
    }
  }
  std::uint8_t* target[4] = {raster.Y(first) + p.left, raster.Cb(first) + p.left, raster.Cr(first) + p.left, nullptr};
  int pitch = raster.Stride() * step;
  int targetPitch[4] = {pitch, pitch, pitch, 0};
  int sourceHeight = interlaced ? frame.height / 2 : frame.height;
  int scaled = sws_scale(sws_, source, sourcePitch, 0, sourceHeight, target, targetPitch);
  RestoreBorders(raster, p);
  if (scaled <= 0) return 0;
  if (convertMatrix_) {
    for (int line = first; line < p.top + p.height; line += step) {
      ApplyMatrix(matrix_, raster.Y(line) + p.left, raster.Cb(line) + p.left, raster.Cr(line) + p.left, p.width);
    }
  }
  return interlaced ? 1u << field : 3u;
}

}  // namespace board
