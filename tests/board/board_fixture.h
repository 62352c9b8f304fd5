// A board driven with raw packets in the capture driver's layouts, on the platform from its start
// and the virtual clock, with client DIB blocks and helpers that read pixels back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/escape_client.h"
#include "board/frame_engine.h"
#include "support/platform_scope.h"
#include "win16/mmsystem/clock.h"
#include "win16/kernel/memory.h"

namespace orvcap_test {

struct Rgb {
  int r, g, b;  // 5-bit components
};

inline Rgb Unpack(std::uint16_t p) { return {(p >> 10) & 31, (p >> 5) & 31, p & 31}; }

// Pixels of a 16-bit DIB held anywhere.
struct DibView {
  const std::uint8_t* bytes = nullptr;
  int width = 0, height = 0;
  bool bottomUp = true;
  std::uint16_t At(int x, int y) const {
    int row = bottomUp ? height - 1 - y : y;
    std::uint16_t p = 0;
    std::memcpy(&p, bytes + static_cast<std::size_t>(row) * board::DibStride(width) + 2 * static_cast<std::size_t>(x),
                2);
    return p;
  }
  Rgb Pixel(int x, int y) const { return Unpack(At(x, y)); }
};

// A client DIB of 16 bits per pixel in a platform block.
struct Dib {
  win16::Block block;
  int width = 0, height = 0;
  bool bottomUp = true;
  std::uint32_t Stride() const { return board::DibStride(width); }
  // Pixel (x, y) counted from the top of the picture.
  std::uint16_t At(int x, int y) const {
    int row = bottomUp ? height - 1 - y : y;
    std::uint16_t p = 0;
    std::memcpy(&p, block.host + static_cast<std::size_t>(row) * Stride() + 2 * static_cast<std::size_t>(x), 2);
    return p;
  }
  Rgb Pixel(int x, int y) const { return Unpack(At(x, y)); }
  operator DibView() const { return {block.host, width, height, bottomUp}; }
};

// Reads the frame counter and source time from a 640 x 480 capture of the NTSC bars in weave
// mode, which keeps every font pixel (two samples wide, four lines high in the source).
std::string ReadFrameText(const DibView& dib);

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win16::SetClockMode(win16::ClockMode::Virtual);
    // Start each test at a frame boundary some seconds in.
    std::uint64_t now = win16::ClockMicros() + 10'000'000;
    base_ = now - now % 1'001'000 + 1'001'000;  // a common boundary of both standards' frames
    win16::SetVirtualClock(base_);
  }

  // A DIB of `width` x `height` whose block is `extra` bytes larger (or smaller) than the image.
  Dib& NewDib(int width, int height, int extra = 0) {
    Dib d;
    d.width = width;
    d.height = height;
    d.block = win16::AllocBlock(static_cast<DWORD>(static_cast<int>(board::DibStride(width)) * height + extra));
    EXPECT_TRUE(d.block);
    dibs_.push_back(d);
    return dibs_.back();
  }

  // Moves the clock to the start of frame `n` of `standard` after the test's start.
  void GoToFrame(board::Standard standard, std::uint64_t n) {
    win16::SetVirtualClock(board::FrameStartMicros(standard, board::FrameAt(standard, base_) + n));
  }

  board::EscapeClient::Answer Capture(Dib& dib, bool pal, bool filter = false) {
    return board::CaptureInto(client_, dib.block.base, pal, dib.width, dib.height, filter);
  }

 private:
  orvcap_test::PlatformScope platform_;  // first: made before and undone after every other member

 protected:
  board::Board board_;
  board::EscapeClient client_{board_};
  std::deque<Dib> dibs_;  // references stay valid
  std::uint64_t base_ = 0;
};

// The R'G'B' of a 75% bar reduced to 5 bits.
inline Rgb BarRgb(int bar) {
  const board::BarColour& c = board::kBars[bar];
  return {c.r >> 3, c.g >> 3, c.b >> 3};
}

inline bool Near(const Rgb& a, const Rgb& b, int tolerance = 1) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

}  // namespace orvcap_test
