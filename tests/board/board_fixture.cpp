/*
 * Recovers the text drawn in a captured bars picture by sampling one pixel per font dot,
 * rebuilding each glyph's row bits and comparing them with the font's.
 */
#include "board_fixture.h"

#include <algorithm>

#include "board/test_pattern.h"

namespace orvcap_test {

std::string ReadFrameText(const DibView& dib) {
  board::TestPatternGenerator g;
  g.Configure(board::Picture::Bars, 640, 480);
  std::string text;
  for (int i = 0; i < board::TestPatternGenerator::kTextLength; ++i) {
    std::uint8_t rows[board::kGlyphHeight] = {};
    for (int row = 0; row < board::kGlyphHeight; ++row) {
      for (int col = 0; col < board::kGlyphWidth; ++col) {
        int x = g.TextLeft() + (i * board::kGlyphAdvance + col) * g.TextScaleX();
        int y = g.TextTop() + row * g.TextScaleY() + 1;
        // Green above 15 of 31 counts as lit; column 0 sets 0x10, column 4 sets 0x01.
        if (dib.Pixel(x, y).g > 15) rows[row] |= static_cast<std::uint8_t>(0x10 >> col);
      }
    }
    char found = '?';
    for (char c : std::string("0123456789:. ")) {
      if (std::equal(rows, rows + board::kGlyphHeight, board::GlyphOf(c))) found = c;
    }
    text += found;
  }
  return text;
}

}  // namespace orvcap_test
