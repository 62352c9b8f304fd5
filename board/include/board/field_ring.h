// A small ring of decoded fields, each the lines of one parity of a raster, made once and reused:
// field k lives in slot k mod the slot count until field k + that count replaces it. Not locked;
// its owner locks it.
#pragma once

#include <cstdint>
#include <vector>

#include "board/test_pattern.h"

namespace board {

class FieldRing {
 public:
  // Slots for fields of `width` samples and `lines` lines each; allocates.
  void Configure(int slots, int width, int lines);
  // Stores the lines of parity `field % 2` of `from` as field `field`.
  void Store(std::uint64_t field, const Raster& from);
  bool Holds(std::uint64_t field) const;
  // Writes field `field`, which the ring holds, onto the lines of its parity of `to`.
  void Load(std::uint64_t field, Raster& to) const;

 private:
  struct Slot {
    Raster lines;
    std::uint64_t field = 0;
    bool filled = false;
  };
  std::vector<Slot> slots_;
};

// Fills the lines of parity `parity` of `raster` black.
void BlackField(Raster& raster, int parity);

}  // namespace board
