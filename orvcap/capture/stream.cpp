#include "capture/stream.h"

DWORD HandleStreamMessage(ChannelInstance*, UINT, LPARAM, LPARAM) {
  return DV_ERR_NOTSUPPORTED;  // streaming is not built yet
}

extern "C" void INTERRUPTEVENT() {
  // Streaming is not built yet: no stream ever runs, so a frame event has nothing to do.
}
