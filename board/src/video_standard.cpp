#include "board/video_standard.h"

namespace board {
namespace {

// The decoder tables made for each standard sample the active picture from HDELAY for HACTIVE
// output pixels at (1 + HSCALE / 4096) native samples per pixel: PAL 154 and 768 at 0x033C, NTSC
// 120 and 640 at 0x02AA. The sources put their active picture exactly there.
constexpr std::int64_t kPalStep = 4096 + 0x033C, kNtscStep = 4096 + 0x02AA;

constexpr StandardTiming kPal{625, 312, 22, 288, 768, 154 * kPalStep, 768 * kPalStep, 40000, 1};
// The shortest time that is a whole number of frames of both standards.
constexpr std::uint64_t kCommonFramePeriodMicros = 40'040'000;

constexpr StandardTiming kNtsc{525, 262, 22, 240, 640, 120 * kNtscStep, 640 * kNtscStep, 1001000, 30};

}  // namespace

const StandardTiming& TimingOf(Standard standard) { return standard == Standard::Pal ? kPal : kNtsc; }

const char* NameOf(Standard standard) { return standard == Standard::Pal ? "pal" : "ntsc"; }

std::uint64_t FrameStartMicros(Standard standard, std::uint64_t n) {
  const StandardTiming& t = TimingOf(standard);
  return n * t.periodNumerator / t.periodDenominator;
}

std::uint64_t FieldStartMicros(Standard standard, std::uint64_t n, int field) {
  const StandardTiming& t = TimingOf(standard);
  return (2 * n + static_cast<std::uint64_t>(field != 0)) * t.periodNumerator / (2 * t.periodDenominator);
}

std::uint64_t FrameAt(Standard standard, std::uint64_t micros) {
  const StandardTiming& t = TimingOf(standard);
  // The largest n whose start n * num / den (rounded down) is at or before `micros`.
  std::uint64_t n = (micros * t.periodDenominator + t.periodDenominator - 1) / t.periodNumerator;
  while (n > 0 && FrameStartMicros(standard, n) > micros) --n;
  while (FrameStartMicros(standard, n + 1) <= micros) ++n;
  return n;
}

std::uint64_t CommonFrameStartAfter(std::uint64_t micros) {
  return (micros / kCommonFramePeriodMicros + 1) * kCommonFramePeriodMicros;
}

}  // namespace board
