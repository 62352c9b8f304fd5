/*
 * Accepts a rectangle only if it starts at 0,0 and measures exactly ExtInWidth by ExtInHeight; a
 * refused one leaves DriverState unchanged.
 */
#include "capture/formats.h"
#include "driver/driver_state.h"

DWORD SetExtInDestRect(const RECT* rect) {
  if (rect == nullptr) return DV_ERR_PARAM1;
  LONG width = LONG{rect->right} - LONG{rect->left};
  LONG height = LONG{rect->bottom} - LONG{rect->top};
  if (rect->left != 0 || rect->top != 0 || width != DriverState.ExtInWidth || height != DriverState.ExtInHeight) {
    return DV_ERR_PARAM1;
  }
  DriverState.ExtInDestRect = *rect;
  return DV_ERR_OK;
}
