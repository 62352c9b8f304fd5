// The registry file's REGEDIT4 text: any text either parses or is refused with a line number, and
// a store that parsed, written out and parsed again, is the same store and the same text, whose
// size was known before it was made.
#include <cstdint>
#include <string_view>

#include "win16/registry/registry_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  win16::RegistryStore store;
  win16::RegistryTextError error;
  if (!win16::ParseRegistryText(text, store, error)) {
    if (error.line == 0 || !(store == win16::RegistryStore{})) __builtin_trap();
    return 0;
  }
  std::string written = win16::FormatRegistryText(store);
  if (win16::FormattedRegistrySize(store) != written.size()) __builtin_trap();
  win16::RegistryStore again;
  if (!win16::ParseRegistryText(written, again, error)) __builtin_trap();
  if (!(again == store)) __builtin_trap();
  if (win16::FormatRegistryText(again) != written) __builtin_trap();
  return 0;
}
