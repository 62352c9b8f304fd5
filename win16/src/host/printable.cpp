#include "win16/host/printable.h"

#include <cstdint>
#include <cstdio>

namespace win16 {
namespace {

constexpr char32_t kFirstC1 = 0x80, kLastC1 = 0x9F;
constexpr char32_t kFirstSurrogate = 0xD800, kLastSurrogate = 0xDFFF;
constexpr char32_t kLastCodePoint = 0x10FFFF;

// The length of the well-formed UTF-8 character of two to four bytes at the start of `text`, or
// 0 when there is none there; its code point in `code`.
std::size_t Utf8Length(std::string_view text, char32_t& code) {
  auto lead = static_cast<std::uint8_t>(text[0]);
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  if (length == 0 || text.size() < length) return 0;
  code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    auto next = static_cast<std::uint8_t>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = code << 6 | (next & 0x3F);
  }
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kShortest[length] || code > kLastCodePoint || (code >= kFirstSurrogate && code <= kLastSurrogate)) {
    return 0;
  }
  return length;
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    auto byte = static_cast<std::uint8_t>(text[0]);
    std::size_t length = 1;
    char32_t code = byte;
    bool prints = byte >= 0x20 && byte < 0x7F;
    if (byte >= 0x80) {
      length = Utf8Length(text, code);
      prints = length != 0 && !(code >= kFirstC1 && code <= kLastC1);
      if (length == 0) length = 1;
    }
    if (prints) {
      out.append(text.substr(0, length));
    } else {
      for (std::size_t i = 0; i < length; ++i) {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<std::uint8_t>(text[i]));
        out += escaped;
      }
    }
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace win16
