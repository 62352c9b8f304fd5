// The capture engine's frame transfer (command 4): the external-in picture, read from the
// capture window as registers 149 to 152 describe it, scaled into the destination rectangle of
// the client's bottom-up (or top-down) RGB555 DIB, with the optional 3-tap filter.
//
// The external-in rectangle is in window units: x in pixels, y in window lines, each of which
// holds two frame lines (one of each field). The row and column mappings are worked out once per
// change of the geometry; a frame is then a loop of row copies without allocation.
//
// Destination rows that read the same frame line hold the same pixels (the filter works along a
// row): such rows follow each other, and each after the first of its run is a copy of the row
// before it in the DIB.
//
// Rows are kept, one per frame line a run of rows reads: a run whose frame line has the same
// version in the unit (capture_unit.h) as when its row was kept, under the same filter setting,
// is copied from what was kept. Also a row that is a straight copy of its line is kept, since
// kept rows go into the DIB in one copy where their lines lie apart in the window. A row is kept once its line stayed
// the same from one frame to the next, so that a picture that changes everywhere every frame (a file) costs no more
// than before. What is kept is bounded by what the destination needs: at most one row per destination row, and one per
// frame line of the window (2 x 576 at the most) besides one for the rows outside it, so never more than one frame of
// the destination; for a window the unit cannot place, nothing. The kept rows lie in the order of the DIB's lines
// (reversed for a bottom-up DIB), so that rows kept for consecutive lines of a DIB whose lines follow each other
// without padding are copied in one piece.
#pragma once

#include <cstdint>
#include <vector>

#include "board/capture_unit.h"

namespace board {

struct FrameRequest {
  std::int32_t dibWidth = 0;
  std::uint32_t buffer = 0;  // 16:16 far pointer
  std::int32_t extLeft = 0, extRight = 0, extTop = 0, extBottom = 0;
  std::int32_t dstLeft = 0, dstRight = 0, dstTop = 0, dstBottom = 0;
  std::uint32_t dstBits = 0, srcBits = 0, bottomUp = 0, filter = 0, bob = 0;
};

constexpr std::int32_t kMaxDibWidth = 4096, kMaxDibHeight = 4096, kMaxExtInSize = 1024;

// The checks a request must pass before anything is resolved or written.
bool ValidFrameRequest(const FrameRequest& r);
// Bytes per DIB line (16 bits per pixel, padded to 4 bytes), and of the whole image the request
// writes into (every line down to the destination's bottom).
std::uint32_t DibStride(std::int32_t width);
std::uint32_t DibImageBytes(const FrameRequest& r);

// The lines of the window (as registers 149 to 152 describe it) that a request reads, of twice
// the window height. `generation` changes with the mappings.
struct WindowReads {
  bool known = false;               // false for a window larger than the unit can place
  std::vector<std::uint8_t> lines;  // per frame line: 1 when a destination row reads it
  std::uint32_t generation = 0;
};

class FrameEngine {
 public:
  FrameEngine();
  // Writes the picture into `dib`, which holds DibImageBytes(r) bytes; `r` is valid.
  void Transfer(const CaptureUnit& unit, const FrameRequest& r, std::uint8_t* dib);
  // What Transfer(unit, r, ...) reads of the window; `r` is valid.
  const WindowReads& Reads(const CaptureUnit& unit, const FrameRequest& r);
  // Whether a transfer reads the window the unit writes (the registers describe that window), so
  // that the lines it reads are the lines the unit's versions name.
  static bool ReadsWrittenWindow(const CaptureUnit& unit);
  // For tests: the bytes the rows kept for the current mappings take.
  std::size_t KeptBytes() const { return kept_.size() * sizeof(std::uint16_t); }

 private:
  enum class Scaling { Copy, Double, Mapped };
  struct Key {
    Window window;
    std::int32_t extLeft, extRight, extTop, extBottom, dstLeft, dstRight, dstTop, dstBottom;
    bool operator==(const Key&) const = default;
  };
  static Key KeyOf(const CaptureUnit& unit, const FrameRequest& r);
  void Prepare(const Key& key);
  // Per run of destination rows that read one frame line: the version of the line at the last
  // transfer, and the version and filter setting of the row kept (kNoStamp for none).
  struct HeldRow {
    std::uint64_t seen = 0, kept = 0;
    bool filter = false;
  };
  void PrepareReads();
  void PrepareHeldRows();
  const std::uint16_t* SourceRow(const CaptureUnit& unit, std::size_t row);
  // Whether this transfer keeps rows (and takes kept ones) where their lines' versions allow.
  bool KeepsRows(const CaptureUnit& unit) const;
  // Where the row of run `run` is kept, in the order of the DIB's lines.
  std::uint16_t* KeptRow(std::size_t run);
  void ScaleRow(const std::uint16_t* src, bool filter, std::uint16_t* out);

  Key key_{};
  bool prepared_ = false;
  Scaling scaling_ = Scaling::Mapped;
  std::vector<std::int32_t> columns_;    // per destination column: picture x minus extLeft
  std::vector<std::int64_t> rowStart_;   // per destination row: byte address of its frame line, -1 black
  std::vector<std::uint8_t> rowDirect_;  // 1: the whole row lies in the window and memory, aligned
  std::vector<std::int64_t> rowLine_;    // per destination row: its frame line in the window, -1 none
  std::vector<std::uint32_t> rowRun_;    // per destination row: its run of rows that read one line
  WindowReads reads_;
  std::vector<std::uint16_t> picture_, black_, scaled_, filtered_;
  std::vector<HeldRow> heldRows_;    // per run
  std::vector<std::uint16_t> kept_;  // a row per run, destination width apart; empty when none is kept
  bool keptBottomUp_ = true;         // the order of the DIB's lines that kept_ follows
};

}  // namespace board
