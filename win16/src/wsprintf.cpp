// wsprintf: the platform's own small formatter. Integers are 16 bits wide unless the l prefix
// asks for 32; %s takes a text, or a far pointer given as a number; the output is at most 1024
// bytes with its terminator.
#include <algorithm>
#include <cstdio>
#include <string>

#include "win16/memory.h"
#include "win16/trace.h"
#include "win16/user.h"

namespace win16 {
namespace {

// Returns a copy, so the result does not depend on the emulated memory staying as it is.
std::string FarText(std::int64_t pointer) {
  std::span<std::uint8_t> rest = ResolveRest(static_cast<FARPTR>(pointer));
  auto end = std::find(rest.begin(), rest.end(), std::uint8_t{0});
  if (end == rest.end()) return {};  // unusable pointer, or no terminator within the segment
  return std::string(rest.begin(), end);
}

// One parsed conversion, filled by FormatPrintf and read by Integer. A fresh one is made for each
// % so that no flag carries over to the next.
struct Spec {
  bool left = false, alternate = false, zero = false, isLong = false;
  int width = 0;
  // Stays negative unless the format has a ".", and both precision checks test for that.
  int precision = -1;
  char type = 0;
};

// Works in three steps whose order matters: digits, then zeros up to the precision, then zeros up
// to the width less the prefix. The prefix goes on last, so it always leads.
std::string Integer(const Spec& spec, std::int64_t raw) {
  std::string digits;
  bool negative = false;
  std::uint64_t magnitude = 0;
  switch (spec.type) {
    case 'd':
    case 'i': {
      // The sign comes from the narrowed value, not from the argument: 40000 prints as -25536
      // under %d, because bit 15 is set.
      std::int64_t v = spec.isLong ? static_cast<std::int32_t>(raw) : static_cast<std::int16_t>(raw);
      negative = v < 0;
      magnitude = negative ? static_cast<std::uint64_t>(-v) : static_cast<std::uint64_t>(v);
      digits = std::to_string(magnitude);
      break;
    }
    case 'u':
      // Narrowing to an unsigned type first makes -1 print as 65535 under %u and as 4294967295
      // under %lu.
      magnitude = spec.isLong ? static_cast<std::uint32_t>(raw) : static_cast<std::uint16_t>(raw);
      digits = std::to_string(magnitude);
      break;
    default: {  // x, X
      magnitude = spec.isLong ? static_cast<std::uint32_t>(raw) : static_cast<std::uint16_t>(raw);
      // Large enough: the magnitude has at most 32 bits here, so 8 hex digits and a terminator.
      char buf[16];
      std::snprintf(buf, sizeof buf, spec.type == 'X' ? "%llX" : "%llx", static_cast<unsigned long long>(magnitude));
      digits = buf;
      break;
    }
  }
  // The test for a negative precision comes first, and the subtraction is reached only when digits
  // are missing, so the unsigned difference cannot wrap.
  if (spec.precision >= 0 && static_cast<int>(digits.size()) < spec.precision) {
    digits.insert(0, static_cast<std::size_t>(spec.precision) - digits.size(), '0');
  }
  std::string prefix = negative ? "-" : "";
  // The case of the prefix follows the conversion letter: %#lX prints 48879 as 0XBEEF.
  if (spec.alternate && (spec.type == 'x' || spec.type == 'X') && magnitude != 0) {
    prefix += spec.type == 'X' ? "0X" : "0x";
  }
  // The sign counts toward the width: -5 under %05d has 5 - 2 = 3 places left and becomes -0005.
  int pad = spec.width - static_cast<int>(prefix.size() + digits.size());
  if (pad > 0 && spec.zero && !spec.left) digits.insert(0, static_cast<std::size_t>(pad), '0');
  return prefix + digits;
}

}  // namespace

int FormatPrintf(char* out, const char* format, std::span<const PrintfArg> args) {
  std::string text;
  std::size_t next = 0;
  // Called only by conversions that need a value, so %% and unknown letters do not shift the
  // arguments after them.
  auto take = [&]() -> PrintfArg { return next < args.size() ? args[next++] : PrintfArg{}; };
  // A null format is treated as an empty one and gives an empty result.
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
    Spec spec;
    // The loop stops at the first character that is no flag, which may already be the conversion
    // letter. Width and precision are both optional.
    for (;; ++p) {
      if (*p == '-') spec.left = true;
      else if (*p == '#') spec.alternate = true;
      else if (*p == '0') spec.zero = true;
      else break;
    }
    while (*p >= '0' && *p <= '9') spec.width = std::min(spec.width * 10 + (*p++ - '0'), kWsprintfLimit);
    if (*p == '.') {
      ++p;
      spec.precision = 0;
      while (*p >= '0' && *p <= '9') spec.precision = std::min(spec.precision * 10 + (*p++ - '0'), kWsprintfLimit);
    }
    // The prefix only matters to the integer conversions; %ls and %lc behave like %s and %c.
    if (*p == 'l' || *p == 'L') {
      spec.isLong = true;
      ++p;
    } else if (*p == 'h' || *p == 'H') {
      ++p;
    }
    spec.type = *p;
    // Leaving here, before the pointer moves on, keeps the loop from reading past the terminator.
    if (spec.type == '\0') break;
    ++p;
    std::string field;
    switch (spec.type) {
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
        field = Integer(spec, take().number);
        break;
      case 'c':
        field = std::string(1, static_cast<char>(take().number));
        break;
      case 's': {
        PrintfArg a = take();
        // A null text prints as "(null)", while a far pointer that yields no text prints as
        // nothing.
        field = a.isText ? (a.text != nullptr ? a.text : "(null)") : FarText(a.number);
        // The cut comes before the padding below, so %5.2s turns "abc" into three spaces and "ab".
        if (spec.precision >= 0 && static_cast<int>(field.size()) > spec.precision) {
          field.resize(static_cast<std::size_t>(spec.precision));
        }
        break;
      }
      default:
        field = std::string(1, spec.type);  // not a conversion: the character stands as it is
        break;
    }
    // The width is a minimum: a longer field goes out whole. The zero flag has no effect on texts
    // and characters, which are filled with spaces.
    int pad = spec.width - static_cast<int>(field.size());
    if (pad > 0) {
      if (spec.left) field.append(static_cast<std::size_t>(pad), ' ');
      else field.insert(0, static_cast<std::size_t>(pad), ' ');
    }
    text += field;
  }
  // The limit applies to the finished text, so the trace and the returned length show the cut
  // result too.
  if (text.size() > kWsprintfLimit - 1) text.resize(kWsprintfLimit - 1);
  // Without an output buffer the text is still built, traced and measured.
  if (out != nullptr) {
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = '\0';
  }
  TraceLine("wsprintf").Arg("format", format != nullptr ? format : "").Result(text);
  // The length leaves out the terminator.
  return static_cast<int>(text.size());
}

}  // namespace win16
