#include "board/display_info.h"

#include <algorithm>
#include <cstring>

#include "board/packet.h"

namespace board {

void FillDisplayInfo(std::span<std::uint8_t, kDisplayInfoSize> block) {
  std::fill(block.begin(), block.end(), std::uint8_t{0});
  PutU32(block, 0, kDisplayInfoSize);
  std::memcpy(block.data() + kDisplayInfoNameOffset, kBoardName,
              std::min(std::strlen(kBoardName), kDisplayInfoNameSize - 1));
  PutU32(block, kDisplayInfoRevisionOffset, kChipRevision);
  std::memcpy(block.data() + kDisplayInfoVendorOffset, kVendorKeyName,
              std::min(std::strlen(kVendorKeyName), kDisplayInfoVendorSize - 1));
}

}  // namespace board
