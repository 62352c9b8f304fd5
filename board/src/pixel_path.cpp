#include "board/pixel_path.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace board {
namespace {

constexpr int kGainShift = 10, kGainOne = 1 << kGainShift;

}  // namespace

DecodeParams MakeDecodeParams(const PictureControls& c, bool colour) {
  DecodeParams p;
  p.yGain = (c.contrast * kGainOne + reg::kContrastUnity / 2) / reg::kContrastUnity;
  p.uGain = colour ? (c.satU * kGainOne + reg::kSatUUnity / 2) / reg::kSatUUnity : 0;
  p.vGain = colour ? (c.satV * kGainOne + reg::kSatVUnity / 2) / reg::kSatVUnity : 0;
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
inline std::int16_t Clamp16(std::int16_t v, std::int16_t lo, std::int16_t hi) { return std::min(std::max(v, lo), hi); }
// NOLINTNEXTLINE(bugprone-incorrect-roundings): rounds only the positive constants below, at compile time
constexpr std::int16_t Coefficient(double k) { return static_cast<std::int16_t>(k * (1 << (16 - kUp + 2)) + 0.5); }

}  // namespace

// The loops that carry a frame's pixels are built three times, for the baseline processor, for
// one with AVX2 and for one with AVX-512 (x86-64-v4), and the best one is chosen when the
// program starts.
#define ORVCAP_PIXEL_LOOP __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))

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

namespace {

void MapRowEach(const std::uint16_t* __restrict src, const std::int32_t* __restrict map, int n,
                std::uint16_t* __restrict dst) {
  for (int i = 0; i < n; ++i) dst[i] = src[map[i]];
}

// A processor with 512-bit vectors of 16-bit lanes picks 32 pixels at once from the 64 that
// start at the block's first source pixel, where the block's pixels lie within them (which is so
// for every scaling down to half the width); the loads stop at the end of the source line.
constexpr int kBlock = 32, kReach = 64, kHalfReach = 32;

__attribute__((target("avx512f,avx512bw"))) __mmask32 LanesBelow(int count) {
  if (count <= 0) return 0;
  return count >= kHalfReach ? ~__mmask32{0} : static_cast<__mmask32>((1u << count) - 1);
}

// GCC 12 warns of the lanes its own intrinsics leave undefined inside themselves.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f,avx512bw"))) void MapRowBlocks(const std::uint16_t* src, int srcWidth,
                                                              const std::int32_t* map, int n, std::uint16_t* dst) {
  constexpr __mmask16 kAll16 = 0xFFFF;
  int i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    // Offsets from the block's first pixel; a block that reaches further, or back, goes pixel by pixel.
    int first = map[i];
    __m512i base = _mm512_set1_epi32(first), reach = _mm512_set1_epi32(kReach);
    __m512i low = _mm512_sub_epi32(_mm512_loadu_si512(map + i), base);
    __m512i high = _mm512_sub_epi32(_mm512_loadu_si512(map + i + kBlock / 2), base);
    if ((_mm512_cmplt_epu32_mask(low, reach) & _mm512_cmplt_epu32_mask(high, reach)) != kAll16) {
      MapRowEach(src, map + i, kBlock, dst + i);
      continue;
    }
    // Packed to 16 bits (in each 128-bit lane, four of `low` then four of `high`), then put in order.
    __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
    __m512i offsets = _mm512_permutexvar_epi64(order, _mm512_packs_epi32(low, high));
    int available = srcWidth - first;
    __m512i lower = _mm512_maskz_loadu_epi16(LanesBelow(available), src + first);
    __m512i upper = _mm512_maskz_loadu_epi16(LanesBelow(available - kHalfReach), src + first + kHalfReach);
    _mm512_storeu_si512(dst + i, _mm512_permutex2var_epi16(lower, offsets, upper));
  }
  MapRowEach(src, map + i, n - i, dst + i);
}
#pragma GCC diagnostic pop

bool HaveBlocks() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  }();
  return have;
}

}  // namespace

void MapRow(const std::uint16_t* src, int srcWidth, const std::int32_t* map, int n, std::uint16_t* dst) {
  if (HaveBlocks()) {
    MapRowBlocks(src, srcWidth, map, n, dst);
  } else {
    MapRowEach(src, map, n, dst);
  }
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
