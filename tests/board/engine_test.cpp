// Command 4 and the client's buffer: the image it writes and the bytes it never touches.
#include <algorithm>

#include "board_fixture.h"

namespace orvcap_test {
namespace {

using board::Standard;

// Brings the board to a state in which command 4 succeeds, so a failure in a test comes from what
// that test changed. Tests fill a buffer with a marker byte, send the command and look for bytes
// that differ.
class FrameTransfer : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    ASSERT_NE(board::SetUpCapture(client_, {}), 0u);
    // In frame 2 there is already a complete earlier frame to transfer.
    GoToFrame(Standard::Ntsc, 2);
  }
  // Fills the whole block, line padding included, so Untouched notices a stray write at any
  // position.
  static void Fill(Dib& d, std::uint8_t byte) { std::fill_n(d.block.host, d.block.size, byte); }
  static bool Untouched(const Dib& d, std::uint8_t byte) {
    return std::all_of(d.block.host, d.block.host + d.block.size, [&](std::uint8_t b) { return b == byte; });
  }
  // Describes a transfer of the 320 x 240 source onto the entire DIB. Right and bottom edges are
  // exclusive, so they equal the width and height; tests take this valid request and alter single
  // fields.
  board::CaptureArgs Whole(const Dib& d) {
    board::CaptureArgs a;
    a.dibWidth = d.width;
    a.buffer = d.block.base;
    a.extRight = 320;
    a.extBottom = 240;
    a.dstRight = d.width;
    a.dstBottom = d.height;
    return a;
  }
};

TEST_F(FrameTransfer, ABufferOneByteShortIsNeverWrittenAndTheCommandFails) {
  // The image needs 320 * 240 * 2 = 153600 bytes, and this block has 153599.
  Dib& shortBuffer = NewDib(320, 240, -1);
  Fill(shortBuffer, 0x5A);
  auto a = Capture(shortBuffer, false);
  EXPECT_EQ(a.result, 0);
  // The field at 104 is the capture time; it stays zero when the command fails.
  EXPECT_EQ(a.U32(104), 0u);
  EXPECT_TRUE(Untouched(shortBuffer, 0x5A));

  Dib& exact = NewDib(320, 240);
  Fill(exact, 0x5A);
  EXPECT_EQ(Capture(exact, false).result, 1);
  EXPECT_FALSE(Untouched(exact, 0x5A));

  // The same image starting one byte into a block of exactly its size runs one byte past it.
  Dib& offset = NewDib(320, 240);
  Fill(offset, 0x5A);
  board::CaptureArgs args = Whole(offset);
  args.buffer += 1;
  EXPECT_EQ(board::SendCapture(client_, args).result, 0);
  EXPECT_TRUE(Untouched(offset, 0x5A));
}

TEST_F(FrameTransfer, APointerThatResolvesToNothingFails) {
  Dib& d = NewDib(160, 120);
  board::CaptureArgs args = Whole(d);
  // The list is built once, before the loop overwrites args.buffer, so the third value is still
  // based on the valid pointer.
  for (std::uint32_t bad : {0u, 0x00010000u, args.buffer + 0x01000000u}) {
    args.buffer = bad;
    EXPECT_EQ(board::SendCapture(client_, args).result, 0) << std::hex << bad;
  }
}

TEST_F(FrameTransfer, RequestsOutsideWhatTheEngineDoesFailWithoutWriting) {
  Dib& d = NewDib(160, 120);
  Fill(d, 0x33);
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*change)(board::CaptureArgs&);
  };
  const Case cases[] = {
      {"destination depth 24", [](board::CaptureArgs& a) { a.dstBits = 24; }},
      {"source depth 8", [](board::CaptureArgs& a) { a.srcBits = 8; }},
      {"orientation 2", [](board::CaptureArgs& a) { a.bottomUp = 2; }},
      {"width 0", [](board::CaptureArgs& a) { a.dibWidth = 0; }},
      {"negative width", [](board::CaptureArgs& a) { a.dibWidth = -160; }},
      {"destination wider than the DIB", [](board::CaptureArgs& a) { a.dstRight = 161; }},
      {"empty destination", [](board::CaptureArgs& a) { a.dstBottom = 0; }},
      {"negative destination", [](board::CaptureArgs& a) { a.dstLeft = -1; }},
      {"reversed external-in rectangle", [](board::CaptureArgs& a) { std::swap(a.extLeft, a.extRight); }},
      {"negative external-in top", [](board::CaptureArgs& a) { a.extTop = -2; }},
  };
  for (const Case& c : cases) {
    // Each row starts from a fresh valid request, so its single change is the only possible reason
    // for the failure.
    board::CaptureArgs args = Whole(d);
    c.change(args);
    EXPECT_EQ(board::SendCapture(client_, args).result, 0) << c.what;
  }
  // One check after the loop covers the rows together, as none of them may write.
  EXPECT_TRUE(Untouched(d, 0x33));
  EXPECT_EQ(client_.Command(13).result, 1);  // engine off
  EXPECT_EQ(Capture(d, false).result, 0);
  EXPECT_TRUE(Untouched(d, 0x33));
  // The same capture works once command 12 turns the engine back on, so the failure above was due
  // to the switch alone.
  EXPECT_EQ(client_.Command(12).result, 1);
  EXPECT_EQ(Capture(d, false).result, 1);
}

TEST_F(FrameTransfer, LinePaddingAndWhatLiesOutsideTheDestinationStayAsTheClientLeftThem) {
  Dib& odd = NewDib(41, 31);  // 82 bytes of pixels in lines of 84
  Fill(odd, 0xEE);
  ASSERT_EQ(Capture(odd, false).result, 1);
  for (int row = 0; row < 31; ++row) {
    // Lines are rounded up to a multiple of four bytes, so bytes 82 and 83 of each line belong to
    // no pixel.
    EXPECT_EQ(odd.block.host[row * 84 + 82], 0xEE);
    EXPECT_EQ(odd.block.host[row * 84 + 83], 0xEE);
  }
  EXPECT_TRUE(Near(odd.Pixel(2, 3), BarRgb(0)));

  Dib& part = NewDib(100, 80);
  Fill(part, 0xEE);
  board::CaptureArgs args = Whole(part);
  // The target is 80 x 60 (90 - 10 by 80 - 20) and receives the whole picture scaled down. Each
  // bar is then 10 pixels wide, which puts x = 12 inside the first one.
  args.dstLeft = 10, args.dstTop = 20, args.dstRight = 90, args.dstBottom = 80;
  ASSERT_EQ(board::SendCapture(client_, args).result, 1);
  EXPECT_EQ(part.At(5, 30), 0xEEEE);                                       // left of the rectangle
  EXPECT_EQ(part.At(50, 10), 0xEEEE);                                      // above it
  EXPECT_TRUE(Near(part.Pixel(12, 25), BarRgb(0))) << part.Pixel(12, 25);  // its top left: white
}

TEST_F(FrameTransfer, TopDownWhenAskedAndTheCaptureTimeIsTheStartOfTheLatestCompleteFrame) {
  Dib& up = NewDib(160, 120);
  Dib& down = NewDib(160, 120);
  down.bottomUp = false;
  // Moves 12.345 ms into the running frame, so a time taken from the clock would differ from the
  // start of the last complete frame.
  win16::AdvanceClock(12'345);
  std::uint64_t now = win16::ClockMicros();
  std::uint64_t frame = board::FrameAt(Standard::Ntsc, now) - 1;
  auto a = Capture(up, false);
  ASSERT_EQ(a.result, 1);
  EXPECT_EQ(a.U32(104), static_cast<std::uint32_t>(board::FrameStartMicros(Standard::Ntsc, frame) / 1000));
  board::CaptureArgs args = Whole(down);
  args.bottomUp = 0;
  // The clock has not moved since the first capture, so both buffers show the same frame.
  ASSERT_EQ(board::SendCapture(client_, args).result, 1);
  for (int y : {0, 60, 119}) {
    for (int x : {5, 80, 155}) EXPECT_EQ(up.At(x, y), down.At(x, y)) << x << ", " << y;
  }
  // At() allows for the row order and finds equal pixels; the raw bytes must differ, or both
  // images were stored the same way up.
  EXPECT_NE(std::memcmp(up.block.host, down.block.host, up.block.size), 0);
}

}  // namespace
}  // namespace orvcap_test
