#include "board/frame_engine.h"

#include <algorithm>
#include <cstring>

#include "board/content_stamp.h"
#include "board/pixel_path.h"

namespace board {
namespace {

// Copies into the DIB, gathered into one memcpy while both their sources and their destinations
// follow each other (upwards or downwards).
class RunCopy {
 public:
  void Add(const std::uint8_t* from, std::uint8_t* to, std::size_t n) {
    if (bytes_ != 0 && from == from_ + bytes_ && to == to_ + bytes_) {
      bytes_ += n;
    } else if (bytes_ != 0 && from + n == from_ && to + n == to_) {
      from_ = from, to_ = to, bytes_ += n;
    } else {
      Flush();
      from_ = from, to_ = to, bytes_ = n;
    }
  }
  void Flush() {
    if (bytes_ != 0) std::memcpy(to_, from_, bytes_);
    bytes_ = 0;
  }

 private:
  const std::uint8_t* from_ = nullptr;
  std::uint8_t* to_ = nullptr;
  std::size_t bytes_ = 0;
};

}  // namespace

bool ValidFrameRequest(const FrameRequest& r) {
  // Prepare divides by the destination's width and height, and the row buffers have fixed sizes,
  // so empty, reversed and oversized rectangles have to be refused before a request reaches the
  // engine.
  if (r.dstBits != 16 || r.srcBits != 16 || r.bottomUp > 1) return false;
  if (r.dibWidth <= 0 || r.dibWidth > kMaxDibWidth) return false;
  if (r.dstLeft < 0 || r.dstLeft >= r.dstRight || r.dstRight > r.dibWidth) return false;
  if (r.dstTop < 0 || r.dstTop >= r.dstBottom || r.dstBottom > kMaxDibHeight) return false;
  if (r.extLeft < 0 || r.extLeft >= r.extRight || r.extRight > kMaxExtInSize) return false;
  if (r.extTop < 0 || r.extTop >= r.extBottom || r.extBottom > kMaxExtInSize) return false;
  return true;
}

// Rows are padded to a multiple of 4 bytes: a width of 3 takes 6 bytes, and (6 + 3) & ~3 gives 8.
std::uint32_t DibStride(std::int32_t width) { return (static_cast<std::uint32_t>(width) * 2 + 3) & ~3u; }

std::uint32_t DibImageBytes(const FrameRequest& r) {
  // The image is dstBottom rows high, counted from row 0 and not from dstTop; Transfer flips
  // bottom-up images within the same height.
  return DibStride(r.dibWidth) * static_cast<std::uint32_t>(r.dstBottom);
}

FrameEngine::FrameEngine()
    : picture_(kMaxExtInSize), black_(kMaxDibWidth), scaled_(kMaxDibWidth), filtered_(kMaxDibWidth) {
  columns_.reserve(kMaxDibWidth);
  rowStart_.reserve(kMaxDibHeight);
  rowDirect_.reserve(kMaxDibHeight);
  rowLine_.reserve(kMaxDibHeight);
  rowRun_.reserve(kMaxDibHeight);
  reads_.lines.reserve(2 * CaptureUnit::kMaxWindowHeight);
}

FrameEngine::Key FrameEngine::KeyOf(const CaptureUnit& unit, const FrameRequest& r) {
  // The DIB width, row direction and filter are left out because the prepared tables do not depend
  // on them; Transfer applies them on each call, and a held row records its own filter setting.
  return {unit.RegisterWindow(),
          r.extLeft,
          r.extRight,
          r.extTop,
          r.extBottom,
          r.dstLeft,
          r.dstRight,
          r.dstTop,
          r.dstBottom};
}

const WindowReads& FrameEngine::Reads(const CaptureUnit& unit, const FrameRequest& r) {
  Key k = KeyOf(unit, r);
  if (!prepared_ || !(k == key_)) Prepare(k);
  return reads_;
}

bool FrameEngine::ReadsWrittenWindow(const CaptureUnit& unit) { return unit.RegisterWindow() == unit.CaptureWindow(); }

void FrameEngine::PrepareReads() {
  const Window& w = key_.window;
  // Counts every preparation, even one that ends with the same lines, so a holder of the reference
  // can tell that the list was rebuilt.
  ++reads_.generation;
  reads_.known = w.height <= CaptureUnit::kMaxWindowHeight;
  reads_.lines.clear();
  if (!reads_.known) return;
  // One flag for each frame line, two per window line. Prepare gives a row a line number only
  // below this size, so the indexing stays in range.
  reads_.lines.assign(2 * std::size_t{w.height}, 0);
  for (std::size_t row = 0; row < rowLine_.size(); ++row) {
    if (rowStart_[row] >= 0) reads_.lines[static_cast<std::size_t>(rowLine_[row])] = 1;
  }
}

void FrameEngine::Prepare(const Key& k) {
  const Window& w = k.window;
  std::int32_t extWidth = k.extRight - k.extLeft, dstWidth = k.dstRight - k.dstLeft;
  columns_.resize(static_cast<std::size_t>(dstWidth));
  for (std::int32_t i = 0; i < dstWidth; ++i) {
    columns_[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(std::int64_t{i} * extWidth / dstWidth);
  }
  scaling_ = dstWidth == extWidth ? Scaling::Copy : dstWidth == 2 * extWidth ? Scaling::Double : Scaling::Mapped;

  // Window lines count two frame lines each.
  std::int64_t firstLine = 2 * std::int64_t{k.extTop}, lines = 2 * std::int64_t{k.extBottom - k.extTop};
  std::int32_t dstHeight = k.dstBottom - k.dstTop;
  rowStart_.resize(static_cast<std::size_t>(dstHeight));
  rowDirect_.resize(static_cast<std::size_t>(dstHeight));
  rowLine_.resize(static_cast<std::size_t>(dstHeight));
  rowRun_.resize(static_cast<std::size_t>(dstHeight));
  std::uint32_t runs = 0;
  for (std::int32_t y = 0; y < dstHeight; ++y) {
    std::int64_t line = firstLine + std::int64_t{y} * lines / dstHeight;
    std::int64_t start = -1;
    bool direct = false;
    if (line < 2 * std::int64_t{w.height} && w.base < CaptureUnit::kMemorySize) {
      start = std::int64_t{w.base} + line * w.pitch;
      if (start >= CaptureUnit::kMemorySize) start = -1;
      direct = start >= 0 && start % 2 == 0 && k.extRight <= static_cast<std::int64_t>(w.width) &&
               start + 2 * std::int64_t{k.extRight} <= CaptureUnit::kMemorySize;
    }
    // The rows of a line follow each other (the lines only go down the window), and so do those
    // outside it.
    if (y == 0 || start != rowStart_[static_cast<std::size_t>(y) - 1]) ++runs;
    rowStart_[static_cast<std::size_t>(y)] = start;
    rowLine_[static_cast<std::size_t>(y)] = start >= 0 ? line : -1;
    rowDirect_[static_cast<std::size_t>(y)] = direct ? 1 : 0;
    rowRun_[static_cast<std::size_t>(y)] = runs - 1;
  }
  key_ = k;
  prepared_ = true;
  PrepareReads();
  PrepareHeldRows();
}

void FrameEngine::PrepareHeldRows() {
  std::size_t runs = rowRun_.empty() ? 0 : std::size_t{rowRun_.back()} + 1;
  heldRows_.assign(runs, HeldRow{});
  // Only the lines of a window the unit can place carry versions: at most a run a line of it.
  kept_.resize(reads_.known ? runs * columns_.size() : 0);
}

inline std::uint16_t* FrameEngine::KeptRow(std::size_t run) {
  std::size_t place = keptBottomUp_ ? heldRows_.size() - 1 - run : run;
  return kept_.data() + place * columns_.size();
}

bool FrameEngine::KeepsRows(const CaptureUnit& unit) const {
  // The versions name the lines of the window the unit writes. Also a row that is a straight copy
  // of its line is kept: the kept rows of consecutive DIB lines go in one copy, where the lines
  // they come from lie apart in the window (a pitch each, two for a field's).
  return !kept_.empty() && ReadsWrittenWindow(unit);
}

// The pixels extLeft .. extRight - 1 of a destination row's frame line; what lies outside the
// window or the memory is black.
const std::uint16_t* FrameEngine::SourceRow(const CaptureUnit& unit, std::size_t row) {
  std::int64_t start = rowStart_[row];
  if (start < 0) return black_.data();
  // start counts bytes and Words() is indexed in 16-bit pixels, hence the halving, which is exact
  // because direct rows start on even bytes.
  if (rowDirect_[row]) return unit.Words() + start / 2 + key_.extLeft;
  const std::uint8_t* bytes = unit.Bytes();
  for (std::int32_t x = key_.extLeft; x < key_.extRight; ++x) {
    std::int64_t at = start + 2 * std::int64_t{x};
    // Both bytes of the pixel must lie in memory; a pixel cut by its end turns black.
    bool inside = x < static_cast<std::int64_t>(key_.window.width) && at + 2 <= CaptureUnit::kMemorySize;
    picture_[static_cast<std::size_t>(x - key_.extLeft)] =
        inside ? static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8) : std::uint16_t{0};
  }
  return picture_.data();
}

void FrameEngine::Transfer(const CaptureUnit& unit, const FrameRequest& r, std::uint8_t* dib) {
  Key k = KeyOf(unit, r);
  if (!prepared_ || !(k == key_)) Prepare(k);
  bool bottomUp = r.bottomUp != 0;
  if (bottomUp != keptBottomUp_) {
    // The rows kept lie in the other orientation's order: they are made again where they stay.
    for (HeldRow& held : heldRows_) held.kept = kNoStamp;
    keptBottomUp_ = bottomUp;
  }
  std::uint32_t stride = DibStride(r.dibWidth);
  int dstWidth = r.dstRight - r.dstLeft;
  auto rowBytes = static_cast<std::size_t>(dstWidth) * 2;
  bool filter = r.filter != 0;
  bool keeps = KeepsRows(unit);
  RunCopy copies;
  const std::uint8_t* before = nullptr;  // the row before, in the DIB
  for (std::size_t row = 0; row < rowStart_.size(); ++row) {
    auto y = static_cast<std::uint32_t>(r.dstTop) + static_cast<std::uint32_t>(row);
    std::uint32_t dibRow = bottomUp ? static_cast<std::uint32_t>(r.dstBottom) - 1 - y : y;
    std::uint8_t* to = dib + std::size_t{dibRow} * stride + std::size_t(r.dstLeft) * 2;
    std::uint32_t run = rowRun_[row];
    if (row > 0 && run == rowRun_[row - 1]) {
      copies.Flush();  // the row before may be among them
      std::memcpy(to, before, rowBytes);
      before = to;
      continue;
    }
    before = to;
    // The last stage writes into the DIB itself when its rows hold whole pixels.
    bool inPlace = reinterpret_cast<std::uintptr_t>(to) % alignof(std::uint16_t) == 0;
    std::uint16_t* out = inPlace ? reinterpret_cast<std::uint16_t*>(to) : filtered_.data();
    std::uint64_t version =
        keeps && rowDirect_[row] ? unit.LineVersion(static_cast<std::uint32_t>(rowLine_[row])) : kNoStamp;
    HeldRow& held = heldRows_[run];
    std::uint16_t* kept = version != kNoStamp ? KeptRow(run) : nullptr;
    if (kept != nullptr && held.kept == version && held.filter == filter) {
      copies.Add(reinterpret_cast<const std::uint8_t*>(kept), to, rowBytes);
      continue;
    }
    // A line that stayed since the last frame is likely to stay: its row is made where it is kept.
    bool keep = kept != nullptr && held.seen == version;
    held.seen = version;
    if (keep) out = kept;
    ScaleRow(SourceRow(unit, row), filter, out);
    if (keep) held = {version, version, filter};
    if (!inPlace || keep) std::memcpy(to, out, rowBytes);
  }
  copies.Flush();
}

void FrameEngine::ScaleRow(const std::uint16_t* src, bool filter, std::uint16_t* out) {
  int extWidth = key_.extRight - key_.extLeft, dstWidth = key_.dstRight - key_.dstLeft;
  switch (scaling_) {
    case Scaling::Copy:
      if (filter) {
        FilterRow(src, dstWidth, out);
      } else {
        CopyRow(src, dstWidth, out);
      }
      break;
    case Scaling::Double:
      if (filter) {
        FilterDoubledRow(src, extWidth, out);
      } else {
        DoubleRow(src, extWidth, out);
      }
      break;
    case Scaling::Mapped:
      if (filter) {
        // The filter reads neighbouring pixels and cannot work in place, so the mapped row goes to
        // scaled_ first; out may already be filtered_.
        MapRow(src, extWidth, columns_.data(), dstWidth, scaled_.data());
        FilterRow(scaled_.data(), dstWidth, out);
      } else {
        MapRow(src, extWidth, columns_.data(), dstWidth, out);
      }
      break;
  }
}

}  // namespace board
