/*
 * Fills the fixed-size display information block, zeroing it before the fields are put in.
 */
#include "board/display_info.h"

#include <algorithm>
#include <cstring>

namespace board {
namespace {

// Cuts the text to size - 1 bytes and writes no terminator; the zero fill beforehand supplies it.
void PutText(std::span<std::uint8_t> block, escape::TextField field, const char* text) {
  std::memcpy(block.data() + field.offset, text, std::min(std::strlen(text), field.size - 1));
}

}  // namespace

void FillDisplayInfo(std::span<std::uint8_t, kDisplayInfoSize> block) {
  std::fill(block.begin(), block.end(), std::uint8_t{0});
  escape::Put(block, escape::display_info::kSize, kDisplayInfoSize);
  PutText(block, kBoardNameField, kBoardName);
  escape::Put(block, kChipRevisionField, kChipRevision);
  PutText(block, escape::display_info::kVendorKey, kVendorKeyName);
}

}  // namespace board
