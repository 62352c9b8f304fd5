// The display information block the board's display driver answers with escape 10006.
#pragma once

#include <cstdint>
#include <span>

#include "escape/packets.h"

namespace board {

// The block's size and the vendor key are what the capture driver reads (escape/packets.h); the
// board's name and chip revision are the board's own.
constexpr std::size_t kDisplayInfoSize = escape::display_info::kPacketSize;
constexpr escape::TextField kBoardNameField{4, 32};
constexpr escape::U32Field kChipRevisionField{36};

constexpr const char* kBoardName = "Orvanel Koralith";
constexpr const char* kVendorKeyName = "Orvanel";
constexpr std::uint32_t kChipRevision = 0x0203;

// Fills the 100-byte block: its size, the board name, the chip revision and the vendor key
// name, every other byte 0.
void FillDisplayInfo(std::span<std::uint8_t, kDisplayInfoSize> block);

}  // namespace board
