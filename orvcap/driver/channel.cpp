#include "driver/channel.h"

#include "win16/memory.h"

WORD OpenChannel(FARPTR params) {
  // Channel open is not built yet.
  if (auto* parms = FarPtrTo<VIDEO_OPEN_PARMS>(params)) parms->dwError = DV_ERR_NOTSUPPORTED;
  return 0;
}

DWORD CloseChannel(ChannelInstance*) {
  return DV_ERR_NOTSUPPORTED;  // channel close is not built yet
}
