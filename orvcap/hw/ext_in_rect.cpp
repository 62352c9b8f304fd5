/*
 * Keeps the external-in destination rectangle in DriverState and refuses one that does not match
 * the active window.
 */
#include "hw/ext_in_rect.h"

#include <cstring>

#include "state/driver_state.h"

DWORD SetExtInDestRect(const RECT* rect) {
  // Widened before subtracting: 32767 less -32768 is 65535, which 16 bits cannot hold as a signed
  // number.
  LONG width = LONG{rect->right} - LONG{rect->left};
  LONG height = LONG{rect->bottom} - LONG{rect->top};
  if (rect->left != 0 || rect->top != 0 || width != DriverState.ExtInWidth || height != DriverState.ExtInHeight) {
    return DV_ERR_PARAM1;
  }
  std::memcpy(&DriverState.ExtInDestRect, rect, sizeof(RECT));
  return DV_ERR_OK;
}

DWORD GetExtInDestRect(RECT* rect) {
  std::memcpy(rect, &DriverState.ExtInDestRect, sizeof(RECT));
  return DV_ERR_OK;
}
