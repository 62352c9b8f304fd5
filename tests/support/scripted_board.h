// The scripted display driver set up to answer like a complete board: a decoder that answers the
// probe, an information block that names the registry key, and a capture unit to grant. Tests
// that run the loaded module through a whole open, capture and close start from this.
#pragma once

#include <algorithm>
#include <cstring>

#include "support/scripted_display_driver.h"

namespace orvcap_test {

constexpr char kBoardVendor[] = "Testboard";
constexpr DWORD kBoardUnitHandle = 0x55;

inline void AnswerLikeABoard(ScriptedDisplayDriver& display) {
  display.AnswerDecoder(kOpDecoderProbe, 1).Output(escape::decoder::kReply, 1);
  auto& info = display.AnswerCode(kCodeDisplayInfo, 1);
  for (unsigned i = 0; i < sizeof kBoardVendor; i += 4) {
    DWORD word = 0;
    std::memcpy(&word, kBoardVendor + i, std::min<std::size_t>(4, sizeof kBoardVendor - i));
    info.Output(static_cast<unsigned>(escape::display_info::kVendorKey.offset + i), word);
  }
  display.AnswerUnit(kOpUnitAcquire, 1).Output(escape::capture_unit::kHandle, kBoardUnitHandle);
}

}  // namespace orvcap_test
