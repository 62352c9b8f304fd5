// Decoded pictures of any size and pixel format into a board raster: scaled into the standard's
// active picture with libswscale (fitted at their display shape inside 4:3 with black bars, or
// stretched), and converted from the file's colour space and range to limited-range BT.601
// Y'CbCr, as the test pictures hold it. An interlaced picture is scaled field by field, so that
// its two fields stay apart on the raster's even and odd lines.
#pragma once

#include <cstdint>

#include "board/file_word.h"
#include "board/test_pattern.h"

struct AVFrame;
struct SwsContext;

namespace board {

// Where a picture lies in the raster: columns [left, left + width), lines [top, top + height).
struct Placement {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const Placement&) const = default;
};

// The picture of `width` x `height` samples of aspect `sarNum`:`sarDen` (0 for unknown: square)
// in a raster of `rasterWidth` x `rasterHeight` square samples. Heights and tops are even, so
// that both fields of the picture fall on the raster's own fields.
Placement PlacePicture(int width, int height, int sarNum, int sarDen, int rasterWidth, int rasterHeight, Fit fit);

class PictureConverter {
 public:
  PictureConverter() = default;
  ~PictureConverter();
  PictureConverter(const PictureConverter&) = delete;
  PictureConverter& operator=(const PictureConverter&) = delete;

  // Converts `frame` into `raster`: the picture's field `field` (0 or 1) onto the raster lines of
  // that parity when the picture is interlaced, else the whole picture onto every line. Returns
  // the fields it wrote (bit 0, bit 1); 0 when the picture cannot be converted (the raster keeps
  // what it held). Allocates only when the picture's size, format or colour changes.
  unsigned Convert(const AVFrame& frame, int field, Fit fit, Raster& raster);
  const Placement& LastPlacement() const { return placement_; }
  // Tells the placement the raster of the next Convert was last converted with, where it is
  // another raster than the last one (black fills the whole raster first when the placement is new).
  void ConvertingInto(const Placement& held) { placement_ = held; }

 private:
  struct Key {
    int width = 0, height = 0, format = -1, colourSpace = 0, fullRange = 0, fieldHeight = 0;
    Placement placement;
    bool operator==(const Key&) const = default;
  };
  bool Prepare(const Key& key);

  SwsContext* sws_ = nullptr;
  Key key_;
  Placement placement_;
  std::int32_t matrix_[3][3]{};  // source Y'CbCr to BT.601, in 1/16384, when the source is not BT.601
  bool convertMatrix_ = false;
};

}  // namespace board
