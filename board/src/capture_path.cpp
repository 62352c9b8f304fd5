/*
 * Renders one decoded picture into the capture unit's memory as RGB555 pixels, line by line.
 * CaptureFrame is the entry: it rebuilds the column map, and the line map of a field, when their
 * keys have changed, then picks a source line for each window line, decodes it through CaptureLine
 * and records it with Hold. A line whose record still matches in Holds is not decoded again. Both
 * fields share the column map, while line maps are kept per field.
 */
#include "board/capture_path.h"

#include <algorithm>
#include <cstring>

#include "board/content_stamp.h"
#include "board/pixel_path.h"

namespace board {

CapturePath::CapturePath()
    : y_(CaptureUnit::kMaxWindowWidth),
      cb_(CaptureUnit::kMaxWindowWidth),
      cr_(CaptureUnit::kMaxWindowWidth),
      held_(2 * std::size_t{CaptureUnit::kMaxWindowHeight}) {
  columns_.reserve(CaptureUnit::kMaxWindowWidth);
  for (auto& lines : lines_) lines.reserve(CaptureUnit::kMaxWindowHeight);
}

// Scales by integer division, rounding down. With hactive 640, no clipping and a width of 320,
// window column 5 reads decoder pixel 5 * 640 / 320 = 10, which then becomes a sample position and
// a raster column.
void CapturePath::PrepareColumns(const ColumnKey& key) {
  // Window column -> decoder output pixel (the clipped part of the decoder's line, scaled to the
  // window width) -> native sample position -> source column.
  DecoderGeometry g;
  g.hdelay = key.hdelay;
  g.hactive = key.hactive;
  g.hscale = key.hscale;
  std::int64_t first = key.clipFirst;
  // clipLast is inclusive and end is exclusive, hence the + 1. An end at or before first leaves
  // the whole line black.
  std::int64_t end =
      key.clipLast == unit::kNoClip ? key.hactive : std::min<std::int64_t>(key.clipLast + 1, key.hactive);
  columns_.resize(key.width);
  for (std::uint32_t sx = 0; sx < key.width; ++sx) {
    std::int32_t column = key.rasterWidth;  // the black sample after the picture
    if (end > first) {
      auto x = static_cast<int>(first + static_cast<std::int64_t>(sx) * (end - first) / key.width);
      std::int64_t offset = g.SamplePosition4096(x) - key.activeStart;
      if (offset >= 0 && offset < key.activeLength) {
        column = static_cast<std::int32_t>(offset * key.rasterWidth / key.activeLength);
      }
    }
    columns_[sx] = column;
  }
  bool step1 = true, step2 = true;
  for (std::uint32_t sx = 0; sx < key.width; ++sx) {
    bool inside = columns_[sx] < key.rasterWidth;
    step1 = step1 && inside && columns_[sx] == columns_[0] + static_cast<std::int32_t>(sx);
    step2 = step2 && inside && columns_[sx] == columns_[0] + 2 * static_cast<std::int32_t>(sx);
  }
  // A map qualifies for Step1 or Step2 only if it lies wholly inside the picture and advances by
  // exactly 1 or 2; a repeated or black column forces Mapped. A one-column map passes both tests
  // and takes Step1.
  sampling_ = step1 ? Sampling::Step1 : step2 ? Sampling::Step2 : Sampling::Mapped;
  first_ = columns_.empty() ? 0 : columns_[0];
  columnKey_ = key;
  haveColumns_ = true;
  // The generation is part of Processing, so a new map makes CaptureFrame drop the held lines,
  // whose pixels were made with the old columns.
  ++columnsGeneration_;
}

void CapturePath::PrepareLines(const LineKey& key, const DecoderGeometry& g) {
  const StandardTiming& t = *key.timing;
  int outputLines = g.OutputLinesPerField();
  std::vector<std::int32_t>& lines = lines_[key.field];
  lines.resize(key.height);
  for (std::uint32_t k = 0; k < key.height; ++k) {
    std::int32_t line = -1;
    std::int64_t port = std::int64_t{key.first} + k;
    std::int64_t d = port + kPortLineDelay - g.vdelay;
    if (port < key.end && d >= 0 && d < outputLines) {
      std::int64_t fieldLine = (g.InputLineOf(static_cast<int>(d)) + key.roll) % t.fieldLines;
      std::int64_t active = fieldLine - t.firstActiveLine;
      if (active >= 0 && active < t.activeLinesPerField) line = static_cast<std::int32_t>(2 * active + key.field);
    }
    lines[k] = line;
  }
  lineKey_[key.field] = key;
  haveLines_[key.field] = true;
}

void CapturePath::CaptureLine(const Raster& raster, int line, const DecodeParams& params, std::uint16_t* out) {
  int n = static_cast<int>(columns_.size());
  const std::uint8_t* y = raster.Y(line);
  const std::uint8_t* cb = raster.Cb(line);
  const std::uint8_t* cr = raster.Cr(line);
  switch (sampling_) {
    case Sampling::Step1:
      // The samples are consecutive: the decoder reads the source line in place.
      DecodeToRgb555(y + first_, cb + first_, cr + first_, n, params, out);
      return;
    case Sampling::Step2:
      DecodeStep2ToRgb555(y + first_, cb + first_, cr + first_, n, params, out);
      return;
    case Sampling::Mapped:
      GatherMapped(y, columns_.data(), n, y_.data());
      GatherMapped(cb, columns_.data(), n, cb_.data());
      GatherMapped(cr, columns_.data(), n, cr_.data());
      break;
  }
  DecodeToRgb555(y_.data(), cb_.data(), cr_.data(), n, params, out);
}

// A frame line may be skipped only if its version is still the one recorded at the last write, and
// the source line and its stamp are unchanged too. The kNoStamp test is needed because Reset and
// SetWindow set the versions to kNoStamp, and two such values would compare equal.
inline bool CapturePath::Holds(const CaptureUnit& unit, std::uint32_t frameLine, const Raster& raster, int line) const {
  const HeldLine& h = held_[frameLine];
  return h.version != kNoStamp && h.version == unit.LineVersion(frameLine) && h.line == line &&
         h.stamp == raster.LineStamp(line);
}

inline void CapturePath::Hold(CaptureUnit& unit, std::uint32_t frameLine, const Raster& raster, int line) {
  held_[frameLine] = {line, raster.LineStamp(line), unit.LineWritten(frameLine)};
}

void CapturePath::CaptureFrame(const DecodedSignal& signal, const Decoder& decoder, CaptureUnit& unit,
                               std::uint64_t frame, const WindowReads* reads) {
  const Window& w = unit.CaptureWindow();
  const Raster& raster = *signal.raster;
  const StandardTiming& t = *signal.timing;
  DecoderGeometry g = decoder.Geometry();
  ColumnKey columns{g.hdelay,
                    g.hactive,
                    g.hscale,
                    unit.Register(unit::kClipFirst),
                    unit.Register(unit::kClipLast),
                    w.width,
                    t.activeStart4096,
                    t.activeLength4096,
                    raster.Width()};
  if (!haveColumns_ || !(columns == columnKey_)) PrepareColumns(columns);

  DecodeParams params = MakeDecodeParams(decoder.Controls(), signal.colour);
  Processing processing{columnsGeneration_, params};
  if (!(processing == processing_)) {
    std::fill(held_.begin(), held_.end(), HeldLine{});
    processing_ = processing;
  }
  // A decoder that has not locked to the signal's line count lets the picture roll: each field
  // starts by the difference of the two field lengths further on in the signal.
  int expected = g.Expects625() ? TimingOf(Standard::Pal).fieldLines : TimingOf(Standard::Ntsc).fieldLines;
  // The slip is kept non-negative because its product with frame is unsigned. With a slip of 50
  // and fields of 262 lines, field 0 of frame 3 rolls by 6 * 50 % 262 = 38 lines.
  int slip = expected > t.fieldLines ? expected - t.fieldLines : t.fieldLines - expected;
  bool weave = unit.Weave();
  std::uint16_t* words = unit.Words();
  int blackLine = raster.Height();
  for (int field = 0; field < (weave ? 2 : 1); ++field) {
    int roll = signal.locked ? 0 : static_cast<int>((2 * frame + field) * slip % t.fieldLines);
    LineKey key{g.vdelay, g.vactive, g.vscale, unit.Register(unit::kFirstLine), unit.Register(unit::kEndLine), w.height,
                &t,       field,     roll};
    if (!haveLines_[field] || !(key == lineKey_[field])) PrepareLines(key, g);
    const std::vector<std::int32_t>& lines = lines_[field];
    for (std::uint32_t k = 0; k < w.height; ++k) {
      std::uint32_t frameLine = weave ? 2 * k + static_cast<std::uint32_t>(field) : 2 * k;
      // Without weave one captured line fills two frame lines, so it is left out only when neither
      // of them is read.
      if (reads != nullptr && !reads->lines[frameLine] && (weave || !reads->lines[frameLine + 1])) continue;
      int line = lines[k] < 0 ? blackLine : lines[k];
      if (Holds(unit, frameLine, raster, line) && (weave || Holds(unit, frameLine + 1, raster, line))) continue;
      // base and pitch count bytes while words is an array of 16-bit values, hence the halving.
      std::uint16_t* out = words + (w.base + std::size_t{frameLine} * w.pitch) / 2;
      CaptureLine(raster, line, params, out);
      Hold(unit, frameLine, raster, line);
      if (!weave) {
        std::memcpy(out + w.pitch / 2, out, std::size_t{w.width} * 2);
        Hold(unit, frameLine + 1, raster, line);
      }
    }
  }
}

}  // namespace board
