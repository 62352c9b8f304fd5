#include "board/pixel_path.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace board {
namespace {

constexpr int kGainShift = 10, kGainOne = 1 << kGainShift;


}  // namespace

DecodeParams MakeDecodeParams(const PictureControls& c, bool colour) {
  DecodeParams p;
  p.yGain = (c.contrast * kGainOne + kContrastUnity / 2) / kContrastUnity;
  p.uGain = colour ? (c.satU * kGainOne + kSatUUnity / 2) / kSatUUnity : 0;
  p.vGain = colour ? (c.satV * kGainOne + kSatVUnity / 2) / kSatVUnity : 0;
  p.yOffset = 16 + c.bright;
  if (c.fullRange) {
    p.yMin = p.cMin = 0;
    p.yMax = p.cMax = 255;
  }
  return p;
}

namespace {

// The pixel loop works in 16-bit lanes: every product is the high half of a 16 x 16-bit
// multiplication (a value shifted up by `kUp`, times a constant in 1/2^(16 - kUp) units).
constexpr int kUp = 6;
inline std::int16_t MulHigh(std::int16_t a, std::int16_t b) {
  return static_cast<std::int16_t>((static_cast<std::int32_t>(a) * b) >> 16);
}
inline std::int16_t Clamp16(std::int16_t v, std::int16_t lo, std::int16_t hi) {
  return std::min(std::max(v, lo), hi);
}
constexpr std::int16_t Coefficient(double k) { return static_cast<std::int16_t>(k * (1 << (16 - kUp + 2)) + 0.5); }

}  // namespace

// The loops that carry a frame's pixels are built twice, for the baseline processor and for one
// with AVX2, and the better one is chosen when the program starts.
#define ORVCAP_PIXEL_LOOP __attribute__((target_clones("avx2", "default")))

namespace {

// Consecutive samples, and every second sample read as the low byte of a 16-bit word (which
// the vector loop loads whole, where a loop over every second byte would pick them one by one).
struct Consecutive {
  const std::uint8_t* __restrict p;
  int operator[](int i) const { return p[i]; }
};
using Pairs = std::uint16_t __attribute__((may_alias, aligned(1)));
static_assert(std::endian::native == std::endian::little);
struct EverySecond {
  const Pairs* __restrict p;
  int operator[](int i) const { return p[i] & 0xFF; }
};

// The decode, built into each of the loops below.
template <typename Samples>
[[gnu::always_inline]] inline void DecodeSamples(Samples y, Samples cb, Samples cr, int n, const DecodeParams& params,
                                                 std::uint16_t* __restrict out) {
  // Gains in 1/512 for (value << 7): the product's high half is value x gain.
  const auto yGain = static_cast<std::int16_t>(params.yGain / 2), uGain = static_cast<std::int16_t>(params.uGain / 2),
             vGain = static_cast<std::int16_t>(params.vGain / 2);
  const auto yOffset = static_cast<std::int16_t>(params.yOffset);
  const auto yMin = static_cast<std::int16_t>(params.yMin), yMax = static_cast<std::int16_t>(params.yMax);
  const auto cMin = static_cast<std::int16_t>(params.cMin - 128), cMax = static_cast<std::int16_t>(params.cMax - 128);
  // Limited-range Y'CbCr to R'G'B' (ITU-R BT.601), each term in quarters of an 8-bit step.
  constexpr std::int16_t kY = Coefficient(255.0 / 219.0), kRv = Coefficient(1.402 * 255.0 / 224.0),
                         kGu = Coefficient(0.344136 * 255.0 / 224.0), kGv = Coefficient(0.714136 * 255.0 / 224.0),
                         kBu = Coefficient(1.772 * 255.0 / 224.0);
  constexpr std::int16_t kMax4 = 255 * 4 + 3;
  for (int i = 0; i < n; ++i) {
    auto luma = static_cast<std::int16_t>(MulHigh(static_cast<std::int16_t>((y[i] - 16) << 7), yGain) + yOffset);
    luma = Clamp16(luma, yMin, yMax);
    std::int16_t u = Clamp16(MulHigh(static_cast<std::int16_t>((cb[i] - 128) << 7), uGain), cMin, cMax);
    std::int16_t v = Clamp16(MulHigh(static_cast<std::int16_t>((cr[i] - 128) << 7), vGain), cMin, cMax);
    auto c = static_cast<std::int16_t>((luma - 16) << kUp);
    auto u6 = static_cast<std::int16_t>(u << kUp), v6 = static_cast<std::int16_t>(v << kUp);
    auto yy = static_cast<std::int16_t>(MulHigh(c, kY) + 2);
    std::int16_t r = Clamp16(static_cast<std::int16_t>(yy + MulHigh(v6, kRv)), 0, kMax4);
    std::int16_t g = Clamp16(static_cast<std::int16_t>(yy - MulHigh(u6, kGu) - MulHigh(v6, kGv)), 0, kMax4);
    std::int16_t b = Clamp16(static_cast<std::int16_t>(yy + MulHigh(u6, kBu)), 0, kMax4);
    out[i] = static_cast<std::uint16_t>((r >> 5) << 10 | (g >> 5) << 5 | (b >> 5));
  }
}

}  // namespace

ORVCAP_PIXEL_LOOP void DecodeToRgb555(const std::uint8_t* __restrict y, const std::uint8_t* __restrict cb,
                                      const std::uint8_t* __restrict cr, int n, const DecodeParams& params,
                                      std::uint16_t* __restrict out) {
  DecodeSamples(Consecutive{y}, Consecutive{cb}, Consecutive{cr}, n, params, out);
}

ORVCAP_PIXEL_LOOP void DecodeStep2ToRgb555(const std::uint8_t* __restrict y, const std::uint8_t* __restrict cb,
                                           const std::uint8_t* __restrict cr, int n, const DecodeParams& params,
                                           std::uint16_t* __restrict out) {
  // The last pair's high byte is the sample after the last one taken, inside the line (whose
  // stride keeps a black sample after the picture).
  DecodeSamples(EverySecond{reinterpret_cast<const Pairs*>(y)}, EverySecond{reinterpret_cast<const Pairs*>(cb)},
                EverySecond{reinterpret_cast<const Pairs*>(cr)}, n, params, out);
}

ORVCAP_PIXEL_LOOP void GatherMapped(const std::uint8_t* __restrict src, const std::int32_t* __restrict map, int n,
                  std::uint8_t* __restrict dst) {
  for (int i = 0; i < n; ++i) dst[i] = src[map[i]];
}

void CopyRow(const std::uint16_t* src, int n, std::uint16_t* dst) {
  std::memcpy(dst, src, static_cast<std::size_t>(n) * sizeof(std::uint16_t));
}

ORVCAP_PIXEL_LOOP void DoubleRow(const std::uint16_t* __restrict src, int n, std::uint16_t* __restrict dst) {
  for (int i = 0; i < n; ++i) {
    dst[2 * i] = src[i];
    dst[2 * i + 1] = src[i];
  }
}

ORVCAP_PIXEL_LOOP void MapRow(const std::uint16_t* __restrict src, const std::int32_t* __restrict map, int n,
            std::uint16_t* __restrict dst) {
  for (int i = 0; i < n; ++i) dst[i] = src[map[i]];
}

namespace {

// (a + 2b + c) / 4 as the mean of b and the mean of a and c, each mean taken on the three 5-bit
// fields at once: the common bits plus half the differing ones, with every field's lowest bit
// masked before the shift so that nothing moves into the next field.
constexpr std::uint16_t kFieldsWithoutLowBit = 0x7BDE;
inline std::uint16_t Mean555(std::uint16_t x, std::uint16_t y) {
  return static_cast<std::uint16_t>((x & y) + (((x ^ y) & kFieldsWithoutLowBit) >> 1));
}

}  // namespace

ORVCAP_PIXEL_LOOP void FilterRow(const std::uint16_t* __restrict src, int n, std::uint16_t* __restrict dst) {
  if (n <= 0) return;
  if (n == 1) {
    dst[0] = src[0];
    return;
  }
  dst[0] = Mean555(Mean555(src[0], src[1]), src[0]);
  for (int i = 1; i < n - 1; ++i) dst[i] = Mean555(Mean555(src[i - 1], src[i + 1]), src[i]);
  dst[n - 1] = Mean555(Mean555(src[n - 2], src[n - 1]), src[n - 1]);
}

ORVCAP_PIXEL_LOOP void FilterDoubledRow(const std::uint16_t* __restrict src, int n, std::uint16_t* __restrict dst) {
  if (n <= 0) return;
  // In the doubled line each pixel's neighbours are itself and the next source pixel on one side
  // and the previous one on the other; the end pixels repeat themselves, so the line's ends are
  // the source's ends unchanged.
  auto pair = [&](int i, std::uint16_t before, std::uint16_t after) {
    dst[2 * i] = Mean555(Mean555(before, src[i]), src[i]);
    dst[2 * i + 1] = Mean555(Mean555(src[i], after), src[i]);
  };
  if (n == 1) {
    pair(0, src[0], src[0]);
    return;
  }
  pair(0, src[0], src[1]);
  for (int i = 1; i < n - 1; ++i) pair(i, src[i - 1], src[i + 1]);
  pair(n - 1, src[n - 2], src[n - 1]);
}

}  // namespace board
