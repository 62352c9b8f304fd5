/*
 * Works on frame rates as reduced fractions, so that two rates are equal when their fields are,
 * and are ordered by cross multiplication. StandardRate first asks the open external-in channel
 * for the source's rate; FileRate then turns the rate asked for into a fraction and takes the
 * lower of the two. The text functions format such a fraction for messages. Nothing is kept
 * between calls.
 */
#include "frame_rate.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>

#include "board/video_standard.h"
#include "client/driver_tables.h"

namespace tool {
namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
// NTSC's rates are N x 1000/1001; a rate given to the hundredth (29.97) stands for one.
constexpr std::int64_t kNtscNumerator = 1000, kNtscDenominator = 1001;
// Half a hundredth, the most that rounding to two decimals can move a rate.
constexpr double kNtscTolerance = 0.005;
// A rate is read to the millionth at most.
constexpr std::int64_t kMostDecimals = 1'000'000;

// The division comes before the narrowing to int, so the 64-bit terms may be larger than an int.
// den must not be 0.
writers::FrameRate Reduced(std::int64_t num, std::int64_t den) {
  const std::int64_t common = std::gcd(num, den);
  return {static_cast<int>(num / common), static_cast<int>(den / common)};
}

writers::FrameRate RateOf(board::Standard standard) {
  const board::StandardTiming& timing = board::TimingOf(standard);
  // The period is a fraction of microseconds, so the rate is a million times its inverse: a period
  // of 40000/1 gives 1000000/40000, reduced to 25/1.
  return Reduced(kMicrosPerSecond * static_cast<std::int64_t>(timing.periodDenominator),
                 static_cast<std::int64_t>(timing.periodNumerator));
}

// Whether a is below b.
bool Below(writers::FrameRate a, writers::FrameRate b) {
  // Compares without rounding, as long as both denominators are positive: 25/1 is below 30000/1001
  // because 25 x 1001 = 25025 is less than 30000 x 1.
  return static_cast<std::int64_t>(a.num) * b.den < static_cast<std::int64_t>(b.num) * a.den;
}

}  // namespace

writers::FrameRate RateFraction(double rate) {
  const double whole = std::round(rate);
  const double ntscMultiple = std::round(rate * kNtscDenominator / kNtscNumerator);
  // A whole rate must skip this branch: 5 lies only 0.004995 from 5000/1001 and would be taken for
  // it. 29.97 x 1.001 rounds to 30, and 30000/1001 is within the tolerance, so it becomes that
  // fraction. A multiple of 0, as for 0.1, is no rate.
  if (rate != whole && ntscMultiple >= 1 &&
      std::abs(rate - ntscMultiple * kNtscNumerator / kNtscDenominator) < kNtscTolerance) {
    return Reduced(static_cast<std::int64_t>(ntscMultiple) * kNtscNumerator, kNtscDenominator);
  }
  // 12.5 becomes 12500000/1000000, reduced to 25/2. Up to kMaxRate the numerator is at most
  // 1000000000, which fits an int even when nothing cancels.
  return Reduced(std::llround(rate * kMostDecimals), kMostDecimals);
}

host::Expected<writers::FrameRate> StandardRate(vfw::Channel& externalIn) {
  auto picture = externalIn.GetRect(false);
  if (!picture) return host::Error{"the driver does not tell its external-in picture: " + picture.error().Message()};
  // The size decides, not the position; a picture of any other size counts as NTSC.
  const bool pal = picture->right - picture->left == client::kPalWindow.Width &&
                   picture->bottom - picture->top == client::kPalWindow.Height;
  return RateOf(pal ? board::Standard::Pal : board::Standard::Ntsc);
}

// Comparing the fields works for reduced fractions, as RateFraction and StandardRate return them;
// 50/2 would not match.
bool IsPalRate(writers::FrameRate rate) {
  const writers::FrameRate pal = RateOf(board::Standard::Pal);
  return rate.num == pal.num && rate.den == pal.den;
}

writers::FrameRate FileRate(double asked, writers::FrameRate source) {
  const writers::FrameRate fraction = RateFraction(asked);
  // Asking 30 of an NTSC source gives 30000/1001, since 30 x 1001 = 30030 is not below 30000.
  // Equal rates give the source's too.
  return Below(fraction, source) ? fraction : source;
}

std::string FractionText(writers::FrameRate rate) {
  return std::to_string(rate.num) + (rate.den == 1 ? "" : "/" + std::to_string(rate.den));
}

std::string DecimalText(writers::FrameRate rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(rate.num) / rate.den);
  std::string shown = text;
  while (shown.back() == '0') shown.pop_back();
  // The point ends the removal of zeros, so 100.00 becomes 100 and not 1.
  if (shown.back() == '.') shown.pop_back();
  return shown;
}

}  // namespace tool
