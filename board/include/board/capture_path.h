// The video path from a source to the capture window: the decoder samples the source's lines at
// the positions its window and scaling registers define and processes them, and the capture
// unit takes the lines of its vertical range from the video port, scales them to the window
// width and writes them as RGB555 into the window, one field (bob) or both (weave).
//
// The sampling positions are worked out once per change of the registers or the source, as a
// source column for every window column and a source line for every window line; the lines
// themselves then run through the loops of pixel_path.h without allocating. A capture may write
// only the lines that the engine reads.
//
// A window line that already holds what the capture would write is left as it is: the path keeps,
// per window line, the source line it decoded and that line's content stamp, with the line's
// version in the unit (which a power-on or command 3 forgets); a change of the sampling or of the
// decoder's processing forgets them all. Of a test picture, whose lines mostly stay from frame to
// frame, a frame then decodes only the lines that changed.
#pragma once

#include <cstdint>
#include <vector>

#include "board/capture_unit.h"
#include "board/decoder.h"
#include "board/frame_engine.h"
#include "board/pixel_path.h"
#include "board/test_pattern.h"
#include "board/video_standard.h"

namespace board {

// What the decoder makes of the signal on the selected input.
struct DecodedSignal {
  const Raster* raster = nullptr;          // the frame on the wire (black when there is no signal)
  const StandardTiming* timing = nullptr;  // the signal's standard
  bool locked = false;
  bool colour = false;
};

class CapturePath {
 public:
  CapturePath();
  // Writes frame `frame` into the unit's capture window: every line, or with `reads` only the
  // frame lines it names (of a window the registers describe as the unit placed it); the other
  // lines keep what they hold. A line is always decoded whole: that costs less than sampling
  // its columns one by one.
  void CaptureFrame(const DecodedSignal& signal, const Decoder& decoder, CaptureUnit& unit, std::uint64_t frame,
                    const WindowReads* reads = nullptr);

  // For tests: the source line each window line of a field takes (-1 for none).
  const std::vector<std::int32_t>& Lines(int field) const { return lines_[field]; }

 private:
  enum class Sampling { Step1, Step2, Mapped };
  struct ColumnKey {
    int hdelay, hactive, hscale;
    std::uint32_t clipFirst, clipLast, width;
    std::int64_t activeStart, activeLength;
    int rasterWidth;
    bool operator==(const ColumnKey&) const = default;
  };
  struct LineKey {
    int vdelay, vactive, vscale;
    std::uint32_t first, end, height;
    const StandardTiming* timing;
    int field, roll;
    bool operator==(const LineKey&) const = default;
  };
  // What a window line holds: source line `line` of the content `stamp`, written as `version`.
  struct HeldLine {
    int line = -1;
    std::uint64_t stamp = 0, version = 0;
  };
  // What the decode of every line depends on besides the line itself.
  struct Processing {
    std::uint64_t columns = 0;  // the sampling's generation
    DecodeParams params;
    bool operator==(const Processing&) const = default;
  };
  void PrepareColumns(const ColumnKey& key);
  void PrepareLines(const LineKey& key, const DecoderGeometry& geometry);
  void CaptureLine(const Raster& raster, int line, const DecodeParams& params, std::uint16_t* out);
  bool Holds(const CaptureUnit& unit, std::uint32_t frameLine, const Raster& raster, int line) const;
  void Hold(CaptureUnit& unit, std::uint32_t frameLine, const Raster& raster, int line);

  std::vector<std::int32_t> columns_;
  Sampling sampling_ = Sampling::Mapped;
  int first_ = 0;
  std::vector<std::int32_t> lines_[2];  // per field
  std::vector<std::uint8_t> y_, cb_, cr_;
  ColumnKey columnKey_{};
  LineKey lineKey_[2]{};
  bool haveColumns_ = false, haveLines_[2] = {false, false};
  std::uint64_t columnsGeneration_ = 0;
  Processing processing_{};
  std::vector<HeldLine> held_;  // per frame line of the window
};

}  // namespace board
