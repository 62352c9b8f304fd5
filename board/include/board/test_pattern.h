// The test-pattern generator: the pictures the board's video sources carry, as planar Y'CbCr
// rasters in the square-pixel sampling of their standard (both fields interleaved: field 0 on the
// even lines, field 1 on the odd ones).
//
// Each picture has a still background (75% colour bars in the usual order, or a cross-hatch)
// and a band at the bottom with a moving element and the frame counter and source time, drawn
// with a small built-in digit font, so that a dropped or repeated frame can be seen. The moving
// element is drawn per field at the field's own time, so the two fields of a frame differ.
#pragma once

#include <cstdint>
#include <vector>

namespace board {

// File: a video file or still image (media/file_source.h); the generator draws nothing for it.
enum class Picture { Bars, Pattern, None, File };
const char* NameOf(Picture picture);  // "bars", "pattern", "none", "file"

struct Ycc {
  std::uint8_t y, cb, cr;
};

// The eight 75% bars from left to right: white, yellow, cyan, green, magenta, red, blue, black.
constexpr int kBarCount = 8;
struct BarColour {
  const char* name;
  std::uint8_t r, g, b;  // 8-bit R'G'B'
};
extern const BarColour kBars[kBarCount];
// R'G'B' to limited-range Y'CbCr (ITU-R BT.601).
Ycc YccFromRgb(int r, int g, int b);

// Picture layout, as fractions of the raster: the background fills the top kBandTop, the band
// the rest; the moving element runs in the upper half of the band, the text in the lower half.
constexpr int kBandTopNumerator = 3, kBandTopDenominator = 4;

// A planar Y'CbCr raster. Every line has one extra sample after the picture, at index `width`,
// which is always black: the decoder's samples that fall outside the picture read it. Below the
// picture lies one more line, all black, at index `height`.
//
// Each line carries a content stamp (content_stamp.h) that changes whenever the line may have
// changed: Resize and Fill stamp the lines they write, and a writer through the line
// pointers stamps what it wrote with MarkChanged. A line with the same stamp and index as before
// holds the same samples as before, in whichever raster.
class Raster {
 public:
  void Resize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return stride_; }
  std::uint8_t* Y(int line) { return y_.data() + static_cast<std::size_t>(line) * stride_; }
  std::uint8_t* Cb(int line) { return cb_.data() + static_cast<std::size_t>(line) * stride_; }
  std::uint8_t* Cr(int line) { return cr_.data() + static_cast<std::size_t>(line) * stride_; }
  const std::uint8_t* Y(int line) const { return y_.data() + static_cast<std::size_t>(line) * stride_; }
  const std::uint8_t* Cb(int line) const { return cb_.data() + static_cast<std::size_t>(line) * stride_; }
  const std::uint8_t* Cr(int line) const { return cr_.data() + static_cast<std::size_t>(line) * stride_; }
  void Fill(int x0, int y0, int x1, int y1, Ycc colour);  // clipped to the picture

  // The stamp of line `line` (0 to height, the black line below the picture included).
  std::uint64_t LineStamp(int line) const { return stamps_[static_cast<std::size_t>(line)]; }
  // Gives lines y0 to y1 - 1 (clipped to those above) a new stamp, or with `step` only lines y0,
  // y0 + step, ... below y1: one new stamp for all of them.
  void MarkChanged(int y0, int y1, int step = 1);

 private:
  int width_ = 0, height_ = 0, stride_ = 0;
  std::vector<std::uint8_t> y_, cb_, cr_;
  std::vector<std::uint64_t> stamps_ = std::vector<std::uint64_t>(1);
};

// What the generator draws for one frame.
struct FrameStamp {
  std::uint64_t frame = 0;         // frame counter
  std::uint64_t fieldMicros[2]{};  // source time of the two fields
};

class TestPatternGenerator {
 public:
  // Sets the picture and raster size; allocates.
  void Configure(Picture picture, int width, int height);
  // Makes `raster` the picture's size and draws the still background into it: black, with the
  // bars or the cross-hatch above the band. The raster Render then brings to each frame.
  void DrawBackground(Raster& raster);
  // Brings `raster` (a background DrawBackground drew, or a frame Render brought) to frame
  // `stamp`: restores the background where the previous frame drew over it and draws the moving
  // element and the text. No allocation.
  void Render(Raster& raster, const FrameStamp& stamp);

  // Where the moving element's left edge is at `micros` (raster samples; it enters from the left
  // and wraps), and its size.
  int ElementLeft(std::uint64_t micros) const;
  int ElementWidth() const { return elementWidth_; }
  int ElementTop() const { return elementTop_; }
  int ElementBottom() const { return elementBottom_; }
  int TextTop() const { return textTop_; }
  int TextLeft() const { return textLeft_; }
  int TextScaleX() const { return scaleX_; }
  int TextScaleY() const { return scaleY_; }
  // Text of one frame: six digits of frame counter, two spaces, HH:MM:SS.mmm of field 0.
  static constexpr int kTextLength = 20;
  static void FormatText(const FrameStamp& stamp, char (&text)[kTextLength + 1]);
  // The characters the text holds: the digits, ':', '.' and a blank.
  static constexpr int kCellImageCount = 13;

 private:
  // The background's bars or cross-hatch, over the black of a raster just made.
  void DrawPicture(Raster& raster) const;
  // The moving element of field `field` at `left` in luma `luma`: white to draw it, black to
  // paint the band back where it was.
  void PaintElement(Raster& raster, int field, int left, std::uint8_t luma) const;
  void DrawText(Raster& raster, const char* text);
  // The masks of text cell `cell` for character `c`, up to `span` samples across the text.
  void WriteCellMask(int cell, char c, int span);
  // The masks of a cell for each character the text may hold, made for the text's scale.
  void MakeCellImages();
  std::uint8_t* CellImage(int image);

  Picture picture_ = Picture::None;
  int width_ = 0, height_ = 0;
  int elementWidth_ = 0, elementTop_ = 0, elementBottom_ = 0;
  int textTop_ = 0, textLeft_ = 0, scaleX_ = 1, scaleY_ = 2;
  std::vector<std::uint8_t> cellImages_;  // per character: its cell's glyph rows, a cell wide each
  std::vector<std::uint8_t> textMask_;    // each row of the glyphs across the text, `width_` apart
  char maskText_[kTextLength] = {};       // the characters the masks hold
  int elementLeft_[2] = {};               // where the last Render drew the element, per field
  bool elementDrawn_ = false;             // whether the raster holds it there
};

// The glyphs of the built-in font: 5 x 7, for the digits, ':', '.' and ' '. Row r of a glyph is
// a byte whose bit 4 is the leftmost column. Unknown characters are blank.
constexpr int kGlyphWidth = 5, kGlyphHeight = 7, kGlyphAdvance = 6;
const std::uint8_t* GlyphOf(char c);

}  // namespace board
