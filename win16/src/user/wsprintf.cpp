// wsprintf: the platform's own small formatter. Integers are 16 bits wide unless the l prefix
// asks for 32; %s takes a text, or a far pointer given as a number; the output is at most 1024
// bytes with its terminator.
#include "win16/user/user.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "win16/kernel/memory.h"
#include "win16/kernel/trace.h"

namespace win16 {
namespace {

// The search for the zero byte stays within the span that ResolveRest returns, and an empty span
// gives an empty text.
std::string FarText(std::int64_t pointer) {
  std::span<std::uint8_t> rest = ResolveRest(static_cast<FARPTR>(pointer));
  auto end = std::find(rest.begin(), rest.end(), std::uint8_t{0});
  if (end == rest.end()) return {};  // unusable pointer, or no terminator within the segment
  return std::string(rest.begin(), end);
}

struct Conversion {
  bool left = false, alternate = false, zero = false, isLong = false;
  int width = 0;
  // -1 means that no precision was given, which differs from the 0 that a bare "." sets.
  int precision = -1;
  char type = 0;
};

// Keeps the sign and the 0x prefix apart from the digits until the end, so that padding zeros land
// between them. Padding with spaces is left to FormatPrintf.
std::string Integer(const Conversion& conv, std::int64_t raw) {
  std::string digits;
  bool negative = false;
  std::uint64_t magnitude = 0;
  switch (conv.type) {
    case 'd':
    case 'i': {
      // The cast keeps the low bits only: 70000 prints as 4464 under %d and as 70000 under %ld.
      std::int64_t v = conv.isLong ? static_cast<std::int32_t>(raw) : static_cast<std::int16_t>(raw);
      negative = v < 0;
      // The value is held in 64 bits, so negating the lowest 32-bit number does not overflow.
      magnitude = negative ? static_cast<std::uint64_t>(-v) : static_cast<std::uint64_t>(v);
      digits = std::to_string(magnitude);
      break;
    }
    case 'u':
      magnitude = conv.isLong ? static_cast<std::uint32_t>(raw) : static_cast<std::uint16_t>(raw);
      digits = std::to_string(magnitude);
      break;
    default: {  // x, X
      magnitude = conv.isLong ? static_cast<std::uint32_t>(raw) : static_cast<std::uint16_t>(raw);
      char buf[16];
      std::snprintf(buf, sizeof buf, conv.type == 'X' ? "%llX" : "%llx", static_cast<unsigned long long>(magnitude));
      digits = buf;
      break;
    }
  }
  // Precision is a minimum number of digits and never cuts: %.4d prints 7 as 0007 and 12345 in
  // full.
  if (conv.precision >= 0 && static_cast<int>(digits.size()) < conv.precision) {
    digits.insert(0, static_cast<std::size_t>(conv.precision) - digits.size(), '0');
  }
  std::string prefix = negative ? "-" : "";
  // Zero gets no prefix, even with the # flag.
  if (conv.alternate && (conv.type == 'x' || conv.type == 'X') && magnitude != 0) {
    prefix += conv.type == 'X' ? "0X" : "0x";
  }
  int pad = conv.width - static_cast<int>(prefix.size() + digits.size());
  // For %#06x and 255 the prefix "0x" and the digits "ff" leave 2 places, giving 0x00ff. The -
  // flag overrides the zero flag.
  if (pad > 0 && conv.zero && !conv.left) digits.insert(0, static_cast<std::size_t>(pad), '0');
  return prefix + digits;
}

}  // namespace

int FormatPrintf(char* out, const char* format, std::span<const PrintfArg> args) {
  std::string text;
  std::size_t next = 0;
  // Arguments are used up in order. Once they run out, a conversion works on a default PrintfArg
  // instead of reading past the span.
  auto take = [&]() -> PrintfArg { return next < args.size() ? args[next++] : PrintfArg{}; };
  const char* p = format != nullptr ? format : "";
  while (*p != '\0') {
    if (*p != '%') {
      text += *p++;
      continue;
    }
    ++p;
    if (*p == '%') {
      text += *p++;
      continue;
    }
    Conversion conv;
    // Flags may come in any order and be repeated. In %010d the first 0 is a flag, and 10 is then
    // read as the width.
    for (;; ++p) {
      if (*p == '-')
        conv.left = true;
      else if (*p == '#')
        conv.alternate = true;
      else if (*p == '0')
        conv.zero = true;
      else
        break;
    }
    while (*p >= '0' && *p <= '9') conv.width = std::min(conv.width * 10 + (*p++ - '0'), kWsprintfLimit);
    if (*p == '.') {
      ++p;
      // A bare "." therefore means 0, which cuts a %s to nothing. The digits that follow are
      // capped at each step, as for the width, so a long run of them cannot overflow the int.
      conv.precision = 0;
      while (*p >= '0' && *p <= '9') conv.precision = std::min(conv.precision * 10 + (*p++ - '0'), kWsprintfLimit);
    }
    if (*p == 'l' || *p == 'L') {
      conv.isLong = true;
      ++p;
    } else if (*p == 'h' || *p == 'H') {
      ++p;
    }
    conv.type = *p;
    // A format that ends inside a conversion drops that conversion and keeps the text built so
    // far.
    if (conv.type == '\0') break;
    ++p;
    std::string field;
    switch (conv.type) {
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
        field = Integer(conv, take().number);
        break;
      case 'c':
        field = std::string(1, static_cast<char>(take().number));
        break;
      case 's': {
        PrintfArg a = take();
        field = a.isText ? (a.text != nullptr ? a.text : "(null)") : FarText(a.number);
        // For texts precision is a maximum: %.3s prints "window" as "win".
        if (conv.precision >= 0 && static_cast<int>(field.size()) > conv.precision) {
          field.resize(static_cast<std::size_t>(conv.precision));
        }
        break;
      }
      default:
        // No argument is used up here, so later conversions still get theirs.
        field = std::string(1, conv.type);  // not a conversion: the character stands as it is
        break;
    }
    // A number already filled with zeros has its full width and gets no spaces here.
    int pad = conv.width - static_cast<int>(field.size());
    if (pad > 0) {
      if (conv.left)
        field.append(static_cast<std::size_t>(pad), ' ');
      else
        field.insert(0, static_cast<std::size_t>(pad), ' ');
    }
    text += field;
  }
  // Cut before copying, which leaves room for the terminator. The caller's buffer must hold the
  // whole result, as its size is not passed in.
  if (text.size() > kWsprintfLimit - 1) text.resize(kWsprintfLimit - 1);
  if (out != nullptr) {
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = '\0';
  }
  TraceLine("wsprintf").Arg("format", format != nullptr ? format : "").Result(text);
  return static_cast<int>(text.size());
}

}  // namespace win16
