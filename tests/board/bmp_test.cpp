// A captured frame written as a BMP file opens in a standard image reader with the size and the
// colours it was captured with.
#include <cstdio>
#include <fstream>
#include <memory>

#include "board_fixture.h"
#include "support/shell.h"

namespace orvcap_test {
namespace {

void Put16(std::ofstream& out, std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); }
void Put32(std::ofstream& out, std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); }

// The file header, the DIB's BITMAPINFOHEADER (16 bits, BI_RGB) and its lines as captured.
void WriteBmp(const std::string& path, const Dib& dib) {
  std::uint32_t image = dib.Stride() * static_cast<std::uint32_t>(dib.height);
  std::ofstream out(path, std::ios::binary);
  out.write("BM", 2);
  Put32(out, 14 + 40 + image);
  Put32(out, 0);
  Put32(out, 14 + 40);
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(dib.width));
  Put32(out, static_cast<std::uint32_t>(dib.height));  // positive: bottom-up
  Put16(out, 1);
  Put16(out, 16);
  for (std::uint32_t v : {0u, image, 2835u, 2835u, 0u, 0u}) Put32(out, v);
  out.write(reinterpret_cast<const char*>(dib.block.host), image);
}

using orvcap_test::HaveProgram;
using orvcap_test::Shell;

TEST_F(BoardTest, ACapturedFrameWrittenAsBmpOpensInAnImageReader) {
  board::CaptureSetUp setUp;
  setUp.pal = true;
  board_.SetSource(board::Input::Composite, {board::Picture::Bars, board::Standard::Pal});
  ASSERT_NE(board::SetUpCapture(client_, setUp), 0u);
  GoToFrame(board::Standard::Pal, 2);
  Dib& dib = NewDib(352, 288);
  ASSERT_TRUE(Capture(dib, true).ok());
  std::string path = ::testing::TempDir() + "board_capture.bmp";
  WriteBmp(path, dib);

  // Size, and the top-left pixel (white bar) and one in the top right (blue bar), as 8-bit values.
  std::string answer;
  if (HaveProgram("identify")) {
    answer = Shell(
        "identify -format '%w %h %[fx:int(255*p{5,5}.r)] %[fx:int(255*p{5,5}.b)] "
        "%[fx:int(255*p{300,5}.r)] %[fx:int(255*p{300,5}.b)]' '" +
        path + "' 2>&1");
  } else if (Shell("python3 -c 'import PIL' 2>&1").empty()) {
    answer = Shell("python3 -c \"from PIL import Image; im = Image.open('" + path +
                   "').convert('RGB'); w, h = im.size; a = im.getpixel((5, 5)); b = im.getpixel((300, 5)); "
                   "print(w, h, a[0], a[2], b[0], b[2], end='')\" 2>&1");
  } else {
    GTEST_SKIP() << "neither ImageMagick's identify nor Python's PIL is installed";
  }
  int width = 0, height = 0, whiteR = 0, whiteB = 0, blueR = 0, blueB = 0;
  ASSERT_EQ(std::sscanf(answer.c_str(), "%d %d %d %d %d %d", &width, &height, &whiteR, &whiteB, &blueR, &blueB), 6)
      << answer;
  EXPECT_EQ(width, 352);
  EXPECT_EQ(height, 288);
  EXPECT_NEAR(whiteR, 184, 12);  // 75% white, 5 bits a component
  EXPECT_NEAR(whiteB, 184, 12);
  EXPECT_LT(blueR, 12);
  EXPECT_NEAR(blueB, 184, 12);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace orvcap_test
