// The board configuration text (a --board file): any text either applies or is refused with a
// message, and every escape fault it set reads back the same from the words that describe it.
#include <cstdint>
#include <string>
#include <string_view>

#include "board/board_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  board::BoardConfig config;
  if (host::Status applied = board::ApplyBoardText(text, "fuzz", config); !applied) {
    if (applied.error().Message().empty()) __builtin_trap();
    return 0;
  }
  board::DescribeBoard(config);
  for (const board::EscapeFault& fault : config.faults.escapes) {
    board::BoardConfig again;
    if (!board::ApplyBoardWord("fault", board::FaultWord(fault), again)) __builtin_trap();
    if (again.faults.escapes.size() != 1 || !(again.faults.escapes[0] == fault)) __builtin_trap();
  }
  return 0;
}
