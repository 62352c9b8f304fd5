/*
 * Turns command-line text into a number in two steps: a check of its form, then the conversion and
 * the range test. Both public overloads share one template and differ only in whether a point is
 * allowed. A failure at either step gives the same refusal, built from the rule.
 */
#include "numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace tool {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits, and at most one point between digits where `fraction` allows it.
bool IsDecimal(std::string_view text, bool fraction) {
  std::size_t point = text.find('.');
  if (point == std::string_view::npos) return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
  std::string_view whole = text.substr(0, point), part = text.substr(point + 1);
  // Each side of the point must be digits by itself, so "0.5" passes while ".5", "5." and "1.2.3"
  // do not.
  return fraction && IsDecimal(whole, false) && IsDecimal(part, false);
}

template <class T>
host::Error Refusal(std::string_view text, const NumberRule<T>& rule) {
  return host::Error{rule.name + " takes " + rule.noun + " from " + NumberText(static_cast<double>(rule.low)) + " to " +
                     NumberText(static_cast<double>(rule.high)) +
                     (rule.meaning.empty() ? "" : " (" + rule.meaning + ")") + ", not " + std::string(text)};
}

template <class T>
host::Expected<T> Parse(std::string_view text, const NumberRule<T>& rule, bool fraction) {
  T value{};
  if (!IsDecimal(text, fraction)) return Refusal(text, rule);
  // from_chars alone would take a minus sign, and for a double an exponent or "inf", so the form
  // is checked first. Digits too large for the type come back as an error code and are refused
  // like any value out of range.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || value < rule.low || value > rule.high) {
    return Refusal(text, rule);
  }
  return value;
}

}  // namespace

host::Expected<std::int64_t> ParseNumber(std::string_view text, const NumberRule<std::int64_t>& rule) {
  return Parse(text, rule, false);
}

host::Expected<double> ParseNumber(std::string_view text, const NumberRule<double>& rule) {
  return Parse(text, rule, true);
}

std::string NumberText(double value) {
  std::array<char, 64> text{};
  auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // Fixed notation of a very large double can need over 300 digits, more than the buffer holds;
  // to_string then takes over.
  return ec == std::errc{} ? std::string(text.data(), end) : std::to_string(value);
}

}  // namespace tool
