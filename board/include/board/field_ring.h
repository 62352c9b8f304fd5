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
  // Stores the lines of parity `field % 2` of `from` as field `field`; `content` names what those
  // lines hold (content_stamp.h): the same number, the same samples.
  void Store(std::uint64_t field, const Raster& from, std::uint64_t content);
  bool Holds(std::uint64_t field) const;
  // Whether storing field `field` would replace no field from `lowest` on.
  bool Replaceable(std::uint64_t field, std::uint64_t lowest) const;
  // The `content` field `field`, which the ring holds, was stored with.
  std::uint64_t Content(std::uint64_t field) const;
  // Writes field `field`, which the ring holds, onto the lines of its parity of `to`, and stamps
  // the lines it writes.
  void Load(std::uint64_t field, Raster& to) const;

 private:
  struct Slot {
    Raster lines;
    std::uint64_t field = 0, content = 0;
    bool filled = false;
  };
  std::vector<Slot> slots_;
};

// Fills the lines of parity `parity` of `raster` black, and stamps them.
void BlackField(Raster& raster, int parity);

}  // namespace board
