#include "writers/frame_times.h"

#include <algorithm>
#include <numeric>

namespace writers {
namespace {

constexpr std::int64_t kMillisPerSecond = 1000;

// a x b / c to the nearest, a half up, for a >= 0 and b, c > 0: exact for every such value whose
// result fits, as libavutil's av_rescale gives it.
std::int64_t ScaledToNearest(std::int64_t a, std::int64_t b, std::int64_t c) {
  using Wide = unsigned __int128;
  return static_cast<std::int64_t>((Wide(a) * Wide(b) + Wide(c / 2)) / Wide(c));
}

}  // namespace

FramePeriod FramePeriodOf(const VideoFormat& format) {
  const int common = std::gcd(format.rate.num, format.rate.den);
  if (common == 0 || format.rate.num <= 0 || format.rate.den <= 0) return {};
  return {format.rate.den / common, format.rate.num / common};
}

std::int64_t FrameTimes::NextPeriod(std::optional<std::uint32_t> capturedMillis) const {
  std::int64_t period = lastPeriod_ + 1;
  if (capturedMillis && frames_ > 0) {
    const std::int64_t since = static_cast<std::uint32_t>(*capturedMillis - firstMillis_);
    period = std::max(period, ScaledToNearest(since, rate_.num, kMillisPerSecond * rate_.den));
  }
  return period;
}

void FrameTimes::Advance(std::int64_t period, std::optional<std::uint32_t> capturedMillis) {
  if (frames_ == 0 && capturedMillis) firstMillis_ = *capturedMillis;
  lastPeriod_ = period;
  ++frames_;
}

std::uint32_t FrameTimes::CapturedAt(std::int64_t period) const {
  const std::int64_t since = ScaledToNearest(period, kMillisPerSecond * rate_.den, rate_.num);
  return static_cast<std::uint32_t>(firstMillis_ + static_cast<std::uint32_t>(since));
}

}  // namespace writers
