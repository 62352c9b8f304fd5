#include "capture/formats.h"

DWORD HandleFormatMessage(ChannelInstance*, UINT, DWORD, FARPTR) {
  return DV_ERR_NOTSUPPORTED;  // formats are not built yet
}

DWORD HandleRectMessage(ChannelInstance*, WORD, FARPTR, DWORD) {
  return DV_ERR_NOTSUPPORTED;  // rectangles are not built yet
}
