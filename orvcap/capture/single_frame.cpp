#include "capture/single_frame.h"

WORD CaptureSingleFrame(FARPTR) {
  return DV_ERR_NOTSUPPORTED;  // single-frame capture is not built yet
}
