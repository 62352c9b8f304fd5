// DLLENTRYPOINT, WEP and the exported stub.
#include "win16/types.h"

extern "C" WORD DLLENTRYPOINT(DWORD /*dwReason*/, WORD /*hInst*/, WORD /*wDS*/, WORD /*wHeapSize*/,
                              DWORD /*dwReserved1*/, WORD /*wReserved2*/) {
  return 1;  // the thunk link is not built yet
}

extern "C" INT16 WEP(INT16 /*exitType*/) {
  return 1;  // releasing the hardware at unload is not built yet
}

extern "C" WORD ___EXPORTEDSTUB() { return 0; }

// The 16-bit half's thunk data; its contents arrive with the thunk link.
extern "C" {
BYTE CAPTHK_THUNKDATA16[16] = {'L', 'S', '0', '1'};
}
