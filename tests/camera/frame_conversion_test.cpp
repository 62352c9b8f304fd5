// The driver's frames turned into the formats consumers take: each format's planes where its
// layout says, top-down, at the levels of the driver's RGB (white and black at the limits of
// limited-range BT.601), and frames that do not fit refused.
#include "client/frame_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "client/dib_stride.h"

namespace {

using client::FrameConverter;
using client::PixelFormat;

constexpr int kWidth = 8, kHeight = 4;
constexpr std::uint16_t kWhite = 0x7fff, kBlack = 0;

// A bottom-up RGB555 DIB whose top half is white and bottom half black.
std::vector<std::uint8_t> WhiteOverBlack() {
  const std::size_t stride = client::DibStride(kWidth);
  std::vector<std::uint8_t> dib(stride * kHeight);
  for (int row = 0; row < kHeight; ++row) {
    // Row 0 of a bottom-up DIB is the picture's bottom.
    const std::uint16_t pixel = row < kHeight / 2 ? kBlack : kWhite;
    for (int x = 0; x < kWidth; ++x) {
      dib[row * stride + 2 * x] = static_cast<std::uint8_t>(pixel & 0xff);
      dib[row * stride + 2 * x + 1] = static_cast<std::uint8_t>(pixel >> 8);
    }
  }
  return dib;
}

TEST(FrameConversion, EachFormatHoldsThePictureTopDownAtBT601Levels) {
  constexpr std::uint8_t kLumaWhite = 235, kLumaBlack = 16, kNoColour = 128;
  const std::vector<std::uint8_t> dib = WhiteOverBlack();
  struct Case {
    PixelFormat format;
    // The luma of the top and bottom rows' first pixel, and a chroma byte of each, by offset.
    std::size_t topLuma, bottomLuma, topChroma, bottomChroma;
  };
  // YUY2: Y0 U Y1 V, 16 bytes a row; NV12: 8 luma bytes a row, then interleaved UV rows of 8;
  // I420: 8 luma bytes a row, then U rows of 4, then V rows of 4.
  const Case cases[] = {
      {PixelFormat::Yuy2, 0, 3 * 16, 1, 3 * 16 + 1},
      {PixelFormat::Nv12, 0, 3 * 8, 32, 32 + 8},
      {PixelFormat::I420, 0, 3 * 8, 32, 32 + 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(client::PixelFormatName(c.format)));
    auto converter = FrameConverter::Make(c.format, kWidth, kHeight);
    ASSERT_TRUE(converter) << converter.error().Message();
    std::vector<std::uint8_t> out((*converter)->Layout().bytes, 0xaa);
    ASSERT_TRUE((*converter)->Convert(dib, out));
    EXPECT_EQ(out[c.topLuma], kLumaWhite);
    EXPECT_EQ(out[c.bottomLuma], kLumaBlack);
    EXPECT_NEAR(out[c.topChroma], kNoColour, 1);
    EXPECT_NEAR(out[c.bottomChroma], kNoColour, 1);
  }
}

TEST(FrameConversion, Rgb15IsTheDriversBytesTopDown) {
  const std::vector<std::uint8_t> dib = WhiteOverBlack();
  auto converter = FrameConverter::Make(PixelFormat::Rgb15, kWidth, kHeight);
  ASSERT_TRUE(converter);
  std::vector<std::uint8_t> out((*converter)->Layout().bytes);
  ASSERT_TRUE((*converter)->Convert(dib, out));
  const std::size_t stride = client::DibStride(kWidth);
  for (int row = 0; row < kHeight; ++row) {
    EXPECT_TRUE(std::equal(out.begin() + row * stride, out.begin() + (row + 1) * stride,
                           dib.begin() + (kHeight - 1 - row) * stride))
        << "row " << row;
  }
}

TEST(FrameConversion, PlanesAtStridesOfTheirOwnHoldTheRowsOfTheBlock) {
  constexpr int kPadding = 12;  // bytes past each row's own, as a pool with padded rows leaves them
  const std::vector<std::uint8_t> dib = WhiteOverBlack();
  for (PixelFormat format : {PixelFormat::Rgb15, PixelFormat::Yuy2, PixelFormat::Nv12, PixelFormat::I420}) {
    SCOPED_TRACE(std::string(client::PixelFormatName(format)));
    auto converter = FrameConverter::Make(format, kWidth, kHeight);
    ASSERT_TRUE(converter) << converter.error().Message();
    const client::FrameLayout& layout = (*converter)->Layout();
    std::vector<std::uint8_t> block(layout.bytes);
    ASSERT_TRUE((*converter)->Convert(dib, block));
    // Each plane in a memory of its own, at its block stride and kPadding more.
    std::vector<std::vector<std::uint8_t>> memory;
    client::FramePlanes planes;
    std::vector<int> rows;
    for (int p = 0; p < layout.planes; ++p) {
      const std::size_t end = p + 1 < layout.planes ? layout.offset[p + 1] : layout.bytes;
      rows.push_back(static_cast<int>((end - layout.offset[p]) / static_cast<std::size_t>(layout.stride[p])));
      memory.emplace_back(static_cast<std::size_t>(rows.back() * (layout.stride[p] + kPadding)));
      planes.data[p] = memory.back().data();
      planes.stride[p] = layout.stride[p] + kPadding;
    }
    ASSERT_TRUE((*converter)->Convert(dib, planes));
    for (int p = 0; p < layout.planes; ++p) {
      for (int row = 0; row < rows[p]; ++row) {
        const auto* mine = memory[p].data() + row * planes.stride[p];
        const auto* blocks = block.data() + layout.offset[p] + row * layout.stride[p];
        EXPECT_TRUE(std::equal(mine, mine + layout.stride[p], blocks)) << "plane " << p << " row " << row;
      }
    }
  }
}

TEST(FrameConversion, SizesTheFormatCannotHoldAndShortBuffersAreRefused) {
  struct Case {
    PixelFormat format;
    int width, height;
  };
  for (const Case& c : {Case{PixelFormat::Yuy2, 7, 4}, Case{PixelFormat::Nv12, 8, 3}, Case{PixelFormat::I420, 7, 4},
                        Case{PixelFormat::Rgb15, 0, 4}}) {
    EXPECT_FALSE(FrameConverter::Make(c.format, c.width, c.height))
        << client::PixelFormatName(c.format) << " " << c.width << "x" << c.height;
  }
  EXPECT_TRUE(FrameConverter::Make(PixelFormat::Rgb15, 7, 3));
  auto converter = FrameConverter::Make(PixelFormat::Nv12, kWidth, kHeight);
  ASSERT_TRUE(converter);
  const std::vector<std::uint8_t> dib = WhiteOverBlack();
  std::vector<std::uint8_t> out((*converter)->Layout().bytes);
  std::vector<std::uint8_t> shortOut(out.size() - 1), shortDib(dib.begin(), dib.end() - 1);
  EXPECT_FALSE((*converter)->Convert(dib, shortOut));
  EXPECT_FALSE((*converter)->Convert(shortDib, out));
}

}  // namespace
