// Drawing into a 32-bit surface: rectangles, lines, bevels, dotted focus frames and text.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <string>

namespace desktop {

using Color = std::uint32_t;  // 0xRRGGBB

// The Windows 95 colours.
constexpr Color kFace = 0xC0C0C0, kShadow = 0x808080, kHighlight = 0xFFFFFF, kDarkShadow = 0x000000, kWindow = 0xFFFFFF,
                kText = 0x000000, kCaption = 0x000080, kCaptionText = 0xFFFFFF, kSelection = 0x000080,
                kSelectionText = 0xFFFFFF, kGrayText = 0x808080;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  Rect Inset(int d) const { return {x + d, y + d, w - 2 * d, h - 2 * d}; }
  bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

class Canvas {
 public:
  explicit Canvas(SDL_Surface* surface) : surface_(surface) {}

  void Clip(const Rect& r);
  void NoClip();
  void Fill(const Rect& r, Color c);
  void Pixel(int x, int y, Color c);
  void HLine(int x, int y, int w, Color c);
  void VLine(int x, int y, int h, Color c);
  // A one-pixel frame whose top and left edges are `topLeft` and bottom and right `bottomRight`.
  void Frame(const Rect& r, Color topLeft, Color bottomRight);
  // Every other pixel of a frame, as the focus rectangle is drawn.
  void DottedFrame(const Rect& r);
  // The 50% pattern of two colours (scroll-bar troughs).
  void Checker(const Rect& r, Color a, Color b);
  // A pattern of characters ('.' leaves the pixel as it is) with a colour per character.
  void Pattern(int x, int y, const char* const* rows, int count, Color (*colorOf)(char));

  // Text at (x, y), the top of the font's cell. '&' marks the next character as the mnemonic,
  // which is underlined; "&&" is an ampersand. Gives the width drawn.
  int Text(TTF_Font* font, int x, int y, const std::string& text, Color c, bool mnemonics = true);
  // The way a disabled control's text is drawn: white, and grey one pixel up and left of it.
  void EtchedText(TTF_Font* font, int x, int y, const std::string& text, bool mnemonics = true);
  static int TextWidth(TTF_Font* font, const std::string& text, bool mnemonics = true);

 private:
  Uint32 Map(Color c) const;
  SDL_Surface* surface_;
};

}  // namespace desktop
