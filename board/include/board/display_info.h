// The display information block the board's display driver answers with escape 10006.
#pragma once

#include <cstdint>
#include <span>

namespace board {

constexpr std::size_t kDisplayInfoSize = 100;
constexpr std::size_t kDisplayInfoNameOffset = 4, kDisplayInfoNameSize = 32;
constexpr std::size_t kDisplayInfoRevisionOffset = 36;
constexpr std::size_t kDisplayInfoVendorOffset = 64, kDisplayInfoVendorSize = 36;

constexpr const char* kBoardName = "Orvanel Koralith";
constexpr const char* kVendorKeyName = "Orvanel";
constexpr std::uint32_t kChipRevision = 0x0203;

// Fills the 100-byte block: its size, the board name, the chip revision and the vendor key
// name, every other byte 0.
void FillDisplayInfo(std::span<std::uint8_t, kDisplayInfoSize> block);

}  // namespace board
