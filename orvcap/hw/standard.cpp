#include "hw/standard.h"

#include "capture/rectangles.h"
#include "driver/driver_state.h"
#include "hw/decoder.h"
#include "hw/engine.h"

namespace {

// The external-in frame of each standard.
constexpr LONG kPalExtInWidth = 370, kPalExtInHeight = 275;
constexpr LONG kNtscExtInWidth = 320, kNtscExtInHeight = 240;

}  // namespace

// Every caller has stored the new standard in InputStandard before the call; the steps work from
// that field, so the argument itself is not read.
WORD ApplyVideoStandard(INT16 /*standard*/) {
  SourceSettings& source = DriverState.Source;
  EngineEnable(0);
  if (EngineSetWindow(source.InputStandard) == 0) return 0;
  DecoderSetStandard(source.InputStandard);
  DecoderSetPicture(source.Contrast, source.Brightness, source.Color);
  if (source.InputStandard == kStandardPal) {
    DriverState.ExtInWidth = kPalExtInWidth;
    DriverState.ExtInHeight = kPalExtInHeight;
  } else if (source.InputStandard == kStandardNtsc) {
    DriverState.ExtInWidth = kNtscExtInWidth;
    DriverState.ExtInHeight = kNtscExtInHeight;
  }
  RECT frame = {0, 0, static_cast<INT16>(DriverState.ExtInWidth), static_cast<INT16>(DriverState.ExtInHeight)};
  SetExtInDestRect(&frame);
  EngineEnable(1);
  return 1;
}
