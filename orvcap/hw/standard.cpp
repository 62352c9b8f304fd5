#include "hw/standard.h"

#include "hw/ext_in_rect.h"
#include "state/driver_state.h"
#include "hw/decoder.h"
#include "hw/engine.h"
#include "hw/standard_window.h"

// Every caller has stored the new standard in InputStandard before the call; the steps work from
// that field, so the argument itself is not read.
WORD ApplyVideoStandard(INT16 /*standard*/) {
  SourceSettings& source = DriverState.Source;
  EngineEnable(0);
  if (EngineSetWindow(source.InputStandard) == 0) return 0;
  DecoderSetStandard(source.InputStandard);
  DecoderSetPicture(source.Contrast, source.Brightness, source.Color);
  if (source.InputStandard == kStandardPal) {
    DriverState.ExtInWidth = kPalWindow.Width;
    DriverState.ExtInHeight = kPalWindow.Height;
  } else if (source.InputStandard == kStandardNtsc) {
    DriverState.ExtInWidth = kNtscWindow.Width;
    DriverState.ExtInHeight = kNtscWindow.Height;
  }
  RECT frame = {0, 0, static_cast<INT16>(DriverState.ExtInWidth), static_cast<INT16>(DriverState.ExtInHeight)};
  SetExtInDestRect(&frame);
  EngineEnable(1);
  return 1;
}
