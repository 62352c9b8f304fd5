/*
 * Draws into an SDL surface it is handed and does not free. Lines, frames, dots and patterns all
 * come down to Fill, which maps the colour to the surface's format, while text is rendered by
 * SDL_ttf and blitted. The surface's clip rectangle is the shared state: it limits whatever is
 * drawn until Clip or NoClip changes it.
 */
#include "desktop/canvas.h"

#include <algorithm>

#include "win16/user/window.h"

namespace desktop {

Uint32 Canvas::Map(Color c) const { return SDL_MapRGB(surface_->format, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

void Canvas::Clip(const Rect& r) {
  SDL_Rect rect{r.x, r.y, std::max(0, r.w), std::max(0, r.h)};
  SDL_SetClipRect(surface_, &rect);
}

void Canvas::NoClip() { SDL_SetClipRect(surface_, nullptr); }

void Canvas::Fill(const Rect& r, Color c) {
  if (r.w <= 0 || r.h <= 0) return;
  SDL_Rect rect{r.x, r.y, r.w, r.h};
  SDL_FillRect(surface_, &rect, Map(c));
}

void Canvas::Pixel(int x, int y, Color c) { Fill({x, y, 1, 1}, c); }
void Canvas::HLine(int x, int y, int w, Color c) { Fill({x, y, w, 1}, c); }
void Canvas::VLine(int x, int y, int h, Color c) { Fill({x, y, 1, h}, c); }

void Canvas::Frame(const Rect& r, Color topLeft, Color bottomRight) {
  if (r.w <= 0 || r.h <= 0) return;
  // The top and left lines stop one pixel short, so the top right and bottom left corners take the
  // bottomRight colour.
  HLine(r.x, r.y, r.w - 1, topLeft);
  VLine(r.x, r.y, r.h - 1, topLeft);
  HLine(r.x, r.y + r.h - 1, r.w, bottomRight);
  VLine(r.x + r.w - 1, r.y, r.h, bottomRight);
}

void Canvas::DottedFrame(const Rect& r) {
  for (int x = r.x; x < r.x + r.w; x += 2) {
    Pixel(x, r.y, kText);
    Pixel(x, r.y + r.h - 1, kText);
  }
  for (int y = r.y; y < r.y + r.h; y += 2) {
    Pixel(r.x, y, kText);
    Pixel(r.x + r.w - 1, y, kText);
  }
}

void Canvas::Checker(const Rect& r, Color a, Color b) {
  Fill(r, a);
  for (int y = r.y; y < r.y + r.h; ++y) {
    // Pixels with an even x + y get b, counted from the surface's origin, so neighbouring areas
    // join without a seam: for r.x = 3 and y = 4 the row starts at x = 4.
    for (int x = r.x + ((r.x + y) & 1); x < r.x + r.w; x += 2) Pixel(x, y, b);
  }
}

void Canvas::Pattern(int x, int y, const char* const* rows, int count, Color (*colorOf)(char)) {
  for (int row = 0; row < count; ++row) {
    for (int col = 0; rows[row][col] != '\0'; ++col) {
      if (rows[row][col] != '.') Pixel(x + col, y + row, colorOf(rows[row][col]));
    }
  }
}

int Canvas::TextWidth(TTF_Font* font, const std::string& text, bool mnemonics) {
  std::string plain = mnemonics ? win16::PlainText(text) : text;
  int w = 0, h = 0;
  if (!plain.empty()) TTF_SizeUTF8(font, plain.c_str(), &w, &h);
  return w;
}

int Canvas::Text(TTF_Font* font, int x, int y, const std::string& text, Color c, bool mnemonics) {
  std::string plain = mnemonics ? win16::PlainText(text) : text;
  if (plain.empty()) return 0;
  SDL_Color color{static_cast<Uint8>((c >> 16) & 0xFF), static_cast<Uint8>((c >> 8) & 0xFF),
                  static_cast<Uint8>(c & 0xFF), 0xFF};
  SDL_Surface* glyphs = TTF_RenderUTF8_Solid(font, plain.c_str(), color);
  if (glyphs == nullptr) return 0;
  SDL_Rect at{x, y, glyphs->w, glyphs->h};
  SDL_BlitSurface(glyphs, nullptr, surface_, &at);
  // The width comes from the glyphs because the blit overwrites `at` with the clipped rectangle.
  int width = glyphs->w;
  SDL_FreeSurface(glyphs);
  if (mnemonics) {
    // The underline under the mnemonic character, one pixel below the baseline.
    std::size_t at8 = std::string::npos, plainIndex = 0;
    // plainIndex follows the position in the text without markers: "Save && E&xit" gives 8, the x
    // of "Save & Exit". A trailing '&' counts as an ordinary character.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '&' && i + 1 < text.size()) {
        if (text[i + 1] != '&') {
          at8 = plainIndex;
          break;
        }
        ++i;
      }
      ++plainIndex;
    }
    if (at8 != std::string::npos && at8 < plain.size()) {
      // Measured with mnemonics off, since an '&' left in the plain text is a real character.
      int before = TextWidth(font, plain.substr(0, at8), false);
      int upto = TextWidth(font, plain.substr(0, at8 + 1), false);
      HLine(x + before, y + TTF_FontAscent(font) + 1, upto - before, c);
    }
  }
  return width;
}

void Canvas::EtchedText(TTF_Font* font, int x, int y, const std::string& text, bool mnemonics) {
  // White goes first so that the grey text stays whole where they overlap.
  Text(font, x + 1, y + 1, text, kHighlight, mnemonics);
  Text(font, x, y, text, kGrayText, mnemonics);
}

}  // namespace desktop
