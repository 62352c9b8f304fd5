// The pixel loops that take several pixels at once give what one pixel at a time gives: mapped
// rows for maps that scale down, up and jump about, ending anywhere against the end of a line
// that lies at the end of its memory (so that a read past it would fault); the filtered doubled
// row; every-second-sample decoding.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "board/pixel_path.h"

namespace orvcap_test {
namespace {

// `pixels` 16-bit pixels that end where an inaccessible page begins.
class LineAtPageEnd {
 public:
  explicit LineAtPageEnd(int pixels) {
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::size_t bytes = static_cast<std::size_t>(pixels) * 2;
    std::size_t pages = (bytes + page_ - 1) / page_;
    size_ = (pages + 1) * page_;
    void* block = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(block, MAP_FAILED);
    base_ = static_cast<std::uint8_t*>(block);
    EXPECT_EQ(mprotect(base_ + pages * page_, page_, PROT_NONE), 0);
    pixels_ = reinterpret_cast<std::uint16_t*>(base_ + pages * page_ - bytes);
    for (int i = 0; i < pixels; ++i) pixels_[i] = static_cast<std::uint16_t>(i * 2654435761u >> 17);
  }
  ~LineAtPageEnd() { munmap(base_, size_); }
  const std::uint16_t* Pixels() const { return pixels_; }

 private:
  std::size_t page_ = 0, size_ = 0;
  std::uint8_t* base_ = nullptr;
  std::uint16_t* pixels_ = nullptr;
};

TEST(PixelPath, MappedRowsAreTheSourcePixelsTheMapNames) {
  struct Case {
    int srcWidth, n;
    bool shuffled;
  };
  std::mt19937 random(15);
  for (Case c : {Case{320, 176, false}, Case{320, 40, false}, Case{320, 333, false}, Case{320, 640, false},
                 Case{370, 741, false}, Case{33, 31, false}, Case{64, 32, false}, Case{65, 33, false},
                 Case{320, 319, false}, Case{200, 150, true}, Case{1024, 4096, false}, Case{500, 97, true}}) {
    LineAtPageEnd line(c.srcWidth);
    std::vector<std::int32_t> map(static_cast<std::size_t>(c.n));
    for (int i = 0; i < c.n; ++i) {
      map[static_cast<std::size_t>(i)] = c.shuffled
                                             ? static_cast<std::int32_t>(random() % static_cast<unsigned>(c.srcWidth))
                                             : static_cast<std::int32_t>(std::int64_t{i} * c.srcWidth / c.n);
    }
    std::vector<std::uint16_t> got(static_cast<std::size_t>(c.n));
    board::MapRow(line.Pixels(), c.srcWidth, map.data(), c.n, got.data());
    for (int i = 0; i < c.n; ++i) {
      ASSERT_EQ(got[static_cast<std::size_t>(i)], line.Pixels()[map[static_cast<std::size_t>(i)]])
          << c.srcWidth << " -> " << c.n << " at " << i;
    }
  }
}

TEST(PixelPath, AFilteredDoubledRowIsTheFilterOfTheDoubledRow) {
  for (int n : {1, 2, 3, 17, 320, 370}) {
    std::vector<std::uint16_t> src(static_cast<std::size_t>(n)), doubled(2 * src.size()), want(doubled.size()),
        got(doubled.size());
    for (int i = 0; i < n; ++i) src[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i * 40503u & 0x7FFF);
    board::DoubleRow(src.data(), n, doubled.data());
    board::FilterRow(doubled.data(), 2 * n, want.data());
    board::FilterDoubledRow(src.data(), n, got.data());
    EXPECT_EQ(got, want) << n;
  }
}

TEST(PixelPath, EverySecondSampleDecodesAsThoseSamplesGathered) {
  constexpr int kSamples = 641;  // the last pair ends on the sample after the last one taken
  std::vector<std::uint8_t> y(kSamples), cb(kSamples), cr(kSamples);
  for (int i = 0; i < kSamples; ++i) {
    y[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7);
    cb[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 13 + 5);
    cr[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i * 3);
  }
  board::PictureControls controls;
  controls.contrast = 0x140;
  controls.bright = -20;
  board::DecodeParams params = board::MakeDecodeParams(controls, true);
  constexpr int kPixels = kSamples / 2;
  std::vector<std::uint8_t> ey(kPixels), ecb(kPixels), ecr(kPixels);
  for (int i = 0; i < kPixels; ++i) {
    ey[static_cast<std::size_t>(i)] = y[2 * static_cast<std::size_t>(i)];
    ecb[static_cast<std::size_t>(i)] = cb[2 * static_cast<std::size_t>(i)];
    ecr[static_cast<std::size_t>(i)] = cr[2 * static_cast<std::size_t>(i)];
  }
  std::vector<std::uint16_t> want(kPixels), got(kPixels);
  board::DecodeToRgb555(ey.data(), ecb.data(), ecr.data(), kPixels, params, want.data());
  board::DecodeStep2ToRgb555(y.data(), cb.data(), cr.data(), kPixels, params, got.data());
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace orvcap_test
