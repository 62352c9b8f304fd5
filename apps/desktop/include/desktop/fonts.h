// The dialog font. 8-point "MS Sans Serif" is not on this system; a metric substitute stands in:
// Liberation Sans (fonts-liberation2), at the pixel size whose cell height and average character
// width come closest to the 13 x 6 pixels that 8-point MS Sans Serif has at 96 dots per inch.
#pragma once

#include <SDL_ttf.h>

#include <memory>
#include <string>

#include "host/expected.h"
#include "win16/user/window.h"

namespace desktop {

struct FontDeleter {
  void operator()(TTF_Font* font) const;
};
using FontPtr = std::unique_ptr<TTF_Font, FontDeleter>;

struct DialogFonts {
  FontPtr regular;
  FontPtr bold;  // captions
  int pixelSize = 0;
  win16::BaseUnits baseUnits;  // measured from `regular`
  std::string file;
};

// The font files looked for, in order; ORVCAP_DIALOG_FONT names another file first.
std::string FindDialogFontFile(bool bold);
// Opens the substitute at the best-fitting size. TTF_Init must have been called. An error when no
// font file can be opened.
host::Status OpenDialogFonts(DialogFonts& fonts);
// The platform's base units of a font: the average width of "A".."Z" and "a".."z" (rounded as
// the platform rounds it) and the cell height.
win16::BaseUnits MeasureBaseUnits(TTF_Font* font);

}  // namespace desktop
