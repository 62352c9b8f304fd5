#include "board/test_pattern.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "board/content_stamp.h"

namespace board {
namespace {

constexpr Ycc kBlack{16, 128, 128};
constexpr Ycc kWhite{235, 128, 128};
constexpr std::uint64_t kMicrosPerSecond = 1'000'000;

// 5 x 7 glyphs; bit 4 of each row is the leftmost column.
constexpr std::uint8_t kDigitGlyphs[10][kGlyphHeight] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
};
constexpr std::uint8_t kColonGlyph[kGlyphHeight] = {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00};
constexpr std::uint8_t kPointGlyph[kGlyphHeight] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C};
constexpr std::uint8_t kBlankGlyph[kGlyphHeight] = {};

// Everything Render draws lies in the band, whose background is black, and is white: both of
// the same chroma, so that drawing and restoring write the luma only.
static_assert(kWhite.cb == kBlack.cb && kWhite.cr == kBlack.cr);

// Sets the samples whose mask byte is 1 to `lit`, the others to `unlit`.
void WriteMasked(std::uint8_t* __restrict samples, const std::uint8_t* __restrict mask, int n, std::uint8_t lit,
                 std::uint8_t unlit) {
  for (int x = 0; x < n; ++x) samples[x] = mask[x] != 0 ? lit : unlit;
}

// The characters of the text, in the order of the cell images: any other is blank.
constexpr char kCellCharacters[] = "0123456789:. ";
constexpr int kBlankCellImage = 12;
static_assert(sizeof kCellCharacters - 1 == TestPatternGenerator::kCellImageCount &&
              kCellCharacters[kBlankCellImage] == ' ');
int CellImageOf(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c == ':') return 10;
  if (c == '.') return 11;
  return kBlankCellImage;
}

// Rounds and clamps before the cast, which would otherwise wrap a value outside 0 to 255.
std::uint8_t ClampByte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

const BarColour kBars[kBarCount] = {
    {"white", 191, 191, 191}, {"yellow", 191, 191, 0}, {"cyan", 0, 191, 191}, {"green", 0, 191, 0},
    {"magenta", 191, 0, 191}, {"red", 191, 0, 0},      {"blue", 0, 0, 191},   {"black", 0, 0, 0},
};

const char* NameOf(Picture picture) {
  switch (picture) {
    case Picture::Bars:
      return "bars";
    case Picture::Pattern:
      return "pattern";
    case Picture::File:
      return "file";
    case Picture::None:
      break;
  }
  return "none";
}

// Turns RGB of 0 to 255 into BT.601 studio range, where black is Y 16 and white Y 235. The grey
// 191, 191, 191 gives 180, 128, 128, and the red bar 191, 0, 0 gives 65, 100, 212.
Ycc YccFromRgb(int r, int g, int b) {
  double y = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0;
  double cb = 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0;
  double cr = 128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0;
  return {ClampByte(y), ClampByte(cb), ClampByte(cr)};
}

const std::uint8_t* GlyphOf(char c) {
  if (c >= '0' && c <= '9') return kDigitGlyphs[c - '0'];
  if (c == ':') return kColonGlyph;
  if (c == '.') return kPointGlyph;
  return kBlankGlyph;
}

void Raster::Resize(int width, int height) {
  width_ = width;
  height_ = height;
  // Room for at least one spare sample after each line, rounded up to a multiple of 16: a width of
  // 768 gives 784. The spare samples and the spare last line stay black under Fill and CopyFrom,
  // which clip to the picture.
  stride_ = (width + 1 + 15) / 16 * 16;
  std::size_t size = static_cast<std::size_t>(stride_) * (height + 1);
  y_.assign(size, kBlack.y);
  cb_.assign(size, kBlack.cb);
  cr_.assign(size, kBlack.cr);
  stamps_.assign(static_cast<std::size_t>(height) + 1, NewContentStamp());
}

void Raster::MarkChanged(int y0, int y1, int step) {
  if (y0 < 0) y0 += (-y0 + step - 1) / step * step;
  y1 = std::min(y1, height_ + 1);
  if (y0 >= y1) return;
  const std::uint64_t stamp = NewContentStamp();
  for (int line = y0; line < y1; line += step) stamps_[static_cast<std::size_t>(line)] = stamp;
}

void Raster::Fill(int x0, int y0, int x1, int y1, Ycc colour) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width_);
  y1 = std::min(y1, height_);
  // Leaves before MarkChanged, so that a rectangle clipped to nothing gives no line a new stamp.
  if (x0 >= x1) return;
  MarkChanged(y0, y1);
  for (int line = y0; line < y1; ++line) {
    std::memset(Y(line) + x0, colour.y, static_cast<std::size_t>(x1 - x0));
    std::memset(Cb(line) + x0, colour.cb, static_cast<std::size_t>(x1 - x0));
    std::memset(Cr(line) + x0, colour.cr, static_cast<std::size_t>(x1 - x0));
  }
}

constexpr int kTextMarginDenominator = 16;

void TestPatternGenerator::Configure(Picture picture, int width, int height) {
  picture_ = picture;
  width_ = width;
  height_ = height;
  int bandTop = height * kBandTopNumerator / kBandTopDenominator / 2 * 2;
  int band = height - bandTop;
  elementWidth_ = width / 10;
  elementTop_ = (bandTop + band / 8) / 2 * 2;
  elementBottom_ = (bandTop + band / 2 - band / 8) / 2 * 2;
  scaleX_ = std::max(1, width / 240);
  scaleY_ = 2 * scaleX_;
  // The text ends a sixteenth of the height above the bottom, inside the part of the picture
  // that a capture window of either standard keeps (PAL's 275-line window drops the lowest lines).
  textTop_ = std::max(elementBottom_ + 2, (height - height / kTextMarginDenominator - kGlyphHeight * scaleY_) / 2 * 2);
  textLeft_ = width / 16;
  textMask_.assign(static_cast<std::size_t>(kGlyphHeight) * static_cast<std::size_t>(std::max(width, 0)), 0);
  MakeCellImages();
  std::fill(std::begin(maskText_), std::end(maskText_), '\0');  // blank masks
  elementDrawn_ = false;
}

void TestPatternGenerator::DrawBackground(Raster& raster) {
  raster.Resize(width_, height_);
  DrawPicture(raster);
  elementDrawn_ = false;
}

void TestPatternGenerator::DrawPicture(Raster& raster) const {
  auto fill = [&](int x0, int y0, int x1, int y1, Ycc colour) { raster.Fill(x0, y0, x1, y1, colour); };
  int bandTop = height_ * kBandTopNumerator / kBandTopDenominator / 2 * 2;
  if (picture_ == Picture::Bars) {
    for (int i = 0; i < kBarCount; ++i) {
      const BarColour& bar = kBars[i];
      fill(i * width_ / kBarCount, 0, (i + 1) * width_ / kBarCount, bandTop, YccFromRgb(bar.r, bar.g, bar.b));
    }
  } else if (picture_ == Picture::Pattern) {
    // A cross-hatch: lines two samples wide every sixteenth of the width, two lines high (one in
    // each field) every twelfth of the height.
    Ycc line = YccFromRgb(191, 191, 191);
    for (int i = 0; i <= 16; ++i) {
      int x = std::min(i * width_ / 16, width_ - 2);
      fill(x, 0, x + 2, bandTop, line);
    }
    for (int i = 0; i < 12; ++i) {
      int y = i * bandTop / 12 / 2 * 2;
      fill(0, y, width_, y + 2, line);
    }
  }
}

int TestPatternGenerator::ElementLeft(std::uint64_t micros) const {
  // Half the picture width per second, entering at the left and wrapping.
  auto span = static_cast<std::uint64_t>(width_) + static_cast<std::uint64_t>(elementWidth_);
  auto travelled = micros * static_cast<std::uint64_t>(width_) / (2 * kMicrosPerSecond);
  return static_cast<int>(travelled % span) - elementWidth_;
}

// Writes six frame digits, two spaces and the first field's start time. PAL frame 25 starts at
// 1,000,000 microseconds and reads "000025  00:00:01.000". The frame number wraps at a million and
// the hours at 100.
void TestPatternGenerator::FormatText(const FrameStamp& stamp, char (&text)[kTextLength + 1]) {
  std::uint64_t frame = stamp.frame % 1'000'000;
  std::uint64_t ms = stamp.fieldMicros[0] / 1000;
  unsigned values[] = {static_cast<unsigned>(ms / 3'600'000 % 100), static_cast<unsigned>(ms / 60'000 % 60),
                       static_cast<unsigned>(ms / 1000 % 60), static_cast<unsigned>(ms % 1000)};
  char* p = text;
  for (int i = 5; i >= 0; --i) {
    p[i] = static_cast<char>('0' + frame % 10);
    frame /= 10;
  }
  p += 6;
  *p++ = ' ';
  *p++ = ' ';
  for (int part = 0; part < 4; ++part) {
    int digits = part == 3 ? 3 : 2;
    unsigned v = values[part];
    for (int i = digits - 1; i >= 0; --i) {
      p[i] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    p += digits;
    if (part < 2) *p++ = ':';
    if (part == 2) *p++ = '.';
  }
  *p = '\0';
}

void TestPatternGenerator::PaintElement(Raster& raster, int field, int left, std::uint8_t luma) const {
  int x0 = std::max(left, 0), x1 = std::min(left + elementWidth_, width_);
  if (x0 >= x1) return;
  raster.MarkChanged(elementTop_ + field, elementBottom_);
  auto n = static_cast<std::size_t>(x1 - x0);
  for (int line = elementTop_ + field; line < elementBottom_; line += 2) std::memset(raster.Y(line) + x0, luma, n);
}

void TestPatternGenerator::MakeCellImages() {
  // Each column of a cell, the gap after the glyph included, scaleX samples wide.
  int cellWidth = kGlyphAdvance * scaleX_;
  cellImages_.assign(static_cast<std::size_t>(kCellImageCount) * kGlyphHeight * static_cast<std::size_t>(cellWidth), 0);
  for (int image = 0; image < kCellImageCount; ++image) {
    const std::uint8_t* glyph = GlyphOf(kCellCharacters[image]);
    for (int row = 0; row < kGlyphHeight; ++row) {
      std::uint8_t* samples = CellImage(image) + static_cast<std::size_t>(row) * static_cast<std::size_t>(cellWidth);
      for (int col = 0; col < kGlyphWidth; ++col) {
        if ((glyph[row] & (0x10 >> col)) != 0)
          std::memset(samples + col * scaleX_, 1, static_cast<std::size_t>(scaleX_));
      }
    }
  }
}

std::uint8_t* TestPatternGenerator::CellImage(int image) {
  return cellImages_.data() + static_cast<std::size_t>(image) * kGlyphHeight * kGlyphAdvance * scaleX_;
}

void TestPatternGenerator::WriteCellMask(int cell, char c, int span) {
  int cellWidth = kGlyphAdvance * scaleX_;
  int left = cell * cellWidth, n = std::min(cellWidth, span - left);
  if (n <= 0) return;
  const std::uint8_t* image = CellImage(CellImageOf(c));
  for (int row = 0; row < kGlyphHeight; ++row) {
    std::uint8_t* mask = textMask_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width_);
    std::memcpy(mask + left, image + static_cast<std::size_t>(row) * static_cast<std::size_t>(cellWidth),
                static_cast<std::size_t>(n));
  }
}

void TestPatternGenerator::DrawText(Raster& raster, const char* text) {
  // Each row of the glyphs as a mask of the text's width, which then writes the raster's lines
  // of that row whole in one pass each (the black under the text with it). The masks keep the
  // last text: only the cells whose character changed are written again.
  int span = std::min(kTextLength * kGlyphAdvance * scaleX_, width_ - textLeft_);
  if (span <= 0) return;
  bool ended = false;
  for (int i = 0; i < kTextLength; ++i) {
    ended = ended || text[i] == '\0';
    char c = ended ? '\0' : text[i];
    if (c == maskText_[i]) continue;
    WriteCellMask(i, c, span);
    maskText_[i] = c;
  }
  raster.MarkChanged(textTop_, textTop_ + kGlyphHeight * scaleY_);
  for (int row = 0; row < kGlyphHeight; ++row) {
    const std::uint8_t* mask = textMask_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width_);
    for (int sub = 0; sub < scaleY_; ++sub) {
      int line = textTop_ + row * scaleY_ + sub;
      if (line >= height_) return;
      WriteMasked(raster.Y(line) + textLeft_, mask, span, kWhite.y, kBlack.y);
    }
  }
}

void TestPatternGenerator::Render(Raster& raster, const FrameStamp& stamp) {
  if (picture_ == Picture::None || picture_ == Picture::File) return;
  // The last frame's element painted back black, on its own field's lines only; the text's lines
  // are written whole, so nothing of the last text stays.
  for (int field = 0; field < 2 && elementDrawn_; ++field) {
    PaintElement(raster, field, elementLeft_[field], kBlack.y);
  }
  char text[kTextLength + 1];
  FormatText(stamp, text);
  DrawText(raster, text);
  for (int field = 0; field < 2; ++field) {
    elementLeft_[field] = ElementLeft(stamp.fieldMicros[field]);
    PaintElement(raster, field, elementLeft_[field], kWhite.y);
  }
  elementDrawn_ = true;
}

}  // namespace board
