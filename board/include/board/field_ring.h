// A small ring of decoded fields, made once and reused: field k lives in slot k mod the slot count
// until field k + that count replaces it. A slot names one parity of one of the ring's pictures,
// rasters of both fields that the owner converts decoded pictures into: the two fields of a
// picture are the same raster, and storing a field copies nothing. Not locked; its owner locks it.
#pragma once

#include <cstdint>
#include <vector>

#include "board/test_pattern.h"

namespace board {

class FieldRing {
 public:
  // Pictures beyond one a slot: the two the owner keeps for the parities it converted last, and
  // one to convert into.
  static constexpr int kSparePictures = 3;

  // Slots for `slots` fields, and pictures of `width` x `height` samples (both fields, black) for
  // them; allocates.
  void Configure(int slots, int width, int height);
  Raster& Picture(int picture) { return pictures_[static_cast<std::size_t>(picture)]; }
  // A picture that no slot names, nor `keep` nor `alsoKeep`: the owner may write it while the
  // reader loads the fields the slots name. There always is one.
  int FreePicture(int keep, int alsoKeep) const;
  // Stores field `field` as the lines of parity `field % 2` of picture `picture`; `content` names
  // what those lines hold (content_stamp.h): the same number, the same samples.
  void Store(std::uint64_t field, int picture, std::uint64_t content);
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
    int picture = 0;
    std::uint64_t field = 0, content = 0;
    bool filled = false;
  };
  std::vector<Slot> slots_;
  std::vector<Raster> pictures_;
};

// Fills the lines of parity `parity` of `raster` black, and stamps them.
void BlackField(Raster& raster, int parity);

}  // namespace board
