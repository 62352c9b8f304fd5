/*
 * Keeps recent fields in a fixed set of rasters so that they can be loaded again by number. A
 * slot, chosen by field number modulo the slot count, names the raster that holds the field.
 * FreePicture finds a raster that can be filled, and Store then makes a slot name it. Content and
 * Load do not test the slot, so Holds has to be true for the field first.
 */
#include "board/field_ring.h"

#include <algorithm>
#include <cstring>

namespace board {
namespace {

constexpr Ycc kBlack{16, 128, 128};

// Copies `lines` lines, from line `fromFirst` of `from` every `fromStep` onto line `toFirst` of
// `to` every `toStep`, as far as both rasters reach, and stamps the lines it writes (one stamp for
// them all: a line's stamp and index name its content).
void CopyField(const Raster& from, int fromFirst, int fromStep, Raster& to, int toFirst, int toStep, int lines) {
  auto n = static_cast<std::size_t>(std::min(from.Width(), to.Width()));
  int copied = 0;
  for (; copied < lines; ++copied) {
    int source = fromFirst + copied * fromStep, target = toFirst + copied * toStep;
    if (source >= from.Height() || target >= to.Height()) break;
    std::memcpy(to.Y(target), from.Y(source), n);
    std::memcpy(to.Cb(target), from.Cb(source), n);
    std::memcpy(to.Cr(target), from.Cr(source), n);
  }
  // The range ends after the last line copied; if nothing was copied it is empty.
  to.MarkChanged(toFirst, toFirst + copied * toStep, toStep);
}

}  // namespace

void BlackField(Raster& raster, int parity) {
  const auto n = static_cast<std::size_t>(raster.Width());
  for (int line = parity; line < raster.Height(); line += 2) {
    std::memset(raster.Y(line), kBlack.y, n);
    std::memset(raster.Cb(line), kBlack.cb, n);
    std::memset(raster.Cr(line), kBlack.cr, n);
  }
  raster.MarkChanged(parity, raster.Height(), 2);
}

void FieldRing::Configure(int slots, int width, int height) {
  slots_.assign(static_cast<std::size_t>(slots), Slot{});
  pictures_.assign(static_cast<std::size_t>(slots) + kSparePictures, Raster{});
  for (Raster& picture : pictures_) picture.Resize(width, height);
}

// A raster stays free until Store names it, so a caller still using one passes it as keep or
// alsoKeep. With 4 filled slots and 2 kept rasters up to 6 are ruled out, and a seventh is needed.
int FieldRing::FreePicture(int keep, int alsoKeep) const {
  for (int picture = 0; picture < static_cast<int>(pictures_.size()); ++picture) {
    if (picture == keep || picture == alsoKeep) continue;
    bool named = false;
    for (const Slot& slot : slots_) named = named || (slot.filled && slot.picture == picture);
    if (!named) return picture;
  }
  return 0;  // not reached: the slots name at most one picture each
}

// Replaces whatever the slot held: with 8 slots, field 19 goes to slot 3 and displaces field 11.
// Configure must have made at least one slot, or the remainder divides by zero.
void FieldRing::Store(std::uint64_t field, int picture, std::uint64_t content) {
  Slot& slot = slots_[field % slots_.size()];
  slot.picture = picture;
  slot.field = field;
  slot.content = content;
  slot.filled = true;
}

bool FieldRing::Holds(std::uint64_t field) const {
  if (slots_.empty()) return false;
  const Slot& slot = slots_[field % slots_.size()];
  return slot.filled && slot.field == field;
}

bool FieldRing::Replaceable(std::uint64_t field, std::uint64_t lowest) const {
  if (slots_.empty()) return false;
  const Slot& slot = slots_[field % slots_.size()];
  return !slot.filled || slot.field < lowest;
}

std::uint64_t FieldRing::Content(std::uint64_t field) const { return slots_[field % slots_.size()].content; }

void FieldRing::Load(std::uint64_t field, Raster& to) const {
  const Slot& slot = slots_[field % slots_.size()];
  const Raster& picture = pictures_[static_cast<std::size_t>(slot.picture)];
  const int parity = static_cast<int>(field % 2);
  // Only lines of the field's parity are written, so the other field in the target survives. Of 5
  // lines, parity 0 has (5 + 1) / 2 = 3 and parity 1 has 5 / 2 = 2.
  CopyField(picture, parity, 2, to, parity, 2, (picture.Height() + 1 - parity) / 2);
}

}  // namespace board
