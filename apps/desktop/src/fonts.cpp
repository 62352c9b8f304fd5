/*
 * Chooses the font files and the pixel size for drawing dialogs. OpenDialogFonts opens the regular
 * face at each candidate size, measures it with MeasureBaseUnits, keeps the size nearest to the
 * target units, then opens both faces at that size. The resulting fonts, size and units are handed
 * back together in DialogFonts.
 */
#include "desktop/fonts.h"

#include <cstdlib>
#include <filesystem>

namespace desktop {
namespace {

constexpr win16::BaseUnits kMsSansSerif8{6, 13};
constexpr int kSmallestSize = 8, kLargestSize = 16;

// Tried in order; the first file that exists wins.
const char* const kRegularFiles[] = {
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};
const char* const kBoldFiles[] = {
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};

}  // namespace

void FontDeleter::operator()(TTF_Font* font) const {
  if (font != nullptr) TTF_CloseFont(font);
}

// The environment variable applies to the regular face alone, and a path that does not exist falls
// through to the list. An empty result means nothing was found.
std::string FindDialogFontFile(bool bold) {
  if (!bold) {
    if (const char* env = std::getenv("ORVCAP_DIALOG_FONT"); env != nullptr && std::filesystem::exists(env)) return env;
  }
  for (const char* file : bold ? kBoldFiles : kRegularFiles) {
    if (std::filesystem::exists(file)) return file;
  }
  return {};
}

// A width of 338 gives 338 / 26 = 13, then 14 / 2 = 7, so an average of 6.5 rounds up.
win16::BaseUnits MeasureBaseUnits(TTF_Font* font) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  int width = 0, height = 0;
  TTF_SizeUTF8(font, kAlphabet, &width, &height);
  // The platform's rounding of the average over 52 letters: (width / 26 + 1) / 2.
  return {(width / 26 + 1) / 2, TTF_FontHeight(font)};
}

host::Status OpenDialogFonts(DialogFonts& fonts) {
  std::string regular = FindDialogFontFile(false);
  std::string bold = FindDialogFontFile(true);
  if (regular.empty()) return host::Error{"no dialog font: install fonts-liberation2 (or set ORVCAP_DIALOG_FONT)"};
  int bestSize = 0, bestMiss = 1 << 30;
  for (int size = kSmallestSize; size <= kLargestSize; ++size) {
    FontPtr font(TTF_OpenFont(regular.c_str(), size));
    if (!font) continue;
    // Hinting changes glyph widths, so it is set before measuring.
    TTF_SetFontHinting(font.get(), TTF_HINTING_MONO);
    win16::BaseUnits units = MeasureBaseUnits(font.get());
    // Width counts four times as much as height: 6 x 16 misses by 3 and beats 7 x 13, which misses
    // by 4. On a tie the smaller size stays.
    int miss = 4 * std::abs(units.x - kMsSansSerif8.x) + std::abs(units.y - kMsSansSerif8.y);
    if (miss < bestMiss) {
      bestMiss = miss;
      bestSize = size;
    }
  }
  if (bestSize == 0) return host::Error{"cannot open the dialog font " + regular + ": " + TTF_GetError()};
  fonts.regular.reset(TTF_OpenFont(regular.c_str(), bestSize));
  // Without a bold file the regular one is opened twice, and the style set below thickens it.
  fonts.bold.reset(TTF_OpenFont(bold.empty() ? regular.c_str() : bold.c_str(), bestSize));
  if (!fonts.regular || !fonts.bold) return host::Error{std::string("cannot open the dialog font: ") + TTF_GetError()};
  TTF_SetFontHinting(fonts.regular.get(), TTF_HINTING_MONO);
  TTF_SetFontHinting(fonts.bold.get(), TTF_HINTING_MONO);
  if (bold.empty()) TTF_SetFontStyle(fonts.bold.get(), TTF_STYLE_BOLD);
  fonts.pixelSize = bestSize;
  fonts.baseUnits = MeasureBaseUnits(fonts.regular.get());
  fonts.file = regular;
  return {};
}

}  // namespace desktop
