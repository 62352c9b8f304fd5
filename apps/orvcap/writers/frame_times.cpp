#include "writers/frame_times.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace writers {
namespace {

constexpr int kMicrosPerSecond = 1'000'000;
constexpr double kMicrosPerMilli = 1000.0;

}  // namespace

FramePeriod FramePeriodOf(const VideoFormat& format) {
  const auto micros = static_cast<std::int64_t>(format.microSecPerFrame);
  const std::int64_t common = std::gcd(micros, std::int64_t{kMicrosPerSecond});
  if (common == 0) return {};
  return {static_cast<int>(micros / common), static_cast<int>(kMicrosPerSecond / common)};
}

std::int64_t FrameTimes::NextPeriod(std::optional<std::uint32_t> capturedMillis) const {
  std::int64_t period = lastPeriod_ + 1;
  if (capturedMillis && frames_ > 0) {
    const double since = static_cast<std::uint32_t>(*capturedMillis - firstMillis_) * kMicrosPerMilli;
    period = std::max<std::int64_t>(period, std::llround(since / microSecPerFrame_));
  }
  return period;
}

void FrameTimes::Advance(std::int64_t period, std::optional<std::uint32_t> capturedMillis) {
  if (frames_ == 0 && capturedMillis) firstMillis_ = *capturedMillis;
  lastPeriod_ = period;
  ++frames_;
}

std::uint32_t FrameTimes::CapturedAt(std::int64_t period) const {
  const double since = static_cast<double>(period) * microSecPerFrame_ / kMicrosPerMilli;
  return static_cast<std::uint32_t>(firstMillis_ + static_cast<std::uint32_t>(std::llround(since)));
}

}  // namespace writers
