// DLLENTRYPOINT, the thunk connect stub, WEP and the exported stub.
#include "driver/module_exit.h"

#include "capthk_script.h"
#include "state/module_data.h"
#include "hw/capture_unit.h"
#include "win16/kernel/thunk.h"
#include "win16/gdi/gdi.h"

WORD ThunkConnectStub(FARPTR moduleFileName, FARPTR companionFileName, HINSTANCE hInst, DWORD dwReason) {
  // The thunk's code selector: the segment through which the 32-bit side enters the module.
  WORD thunkSegment = SelectorOf(ModuleData.ThunkTargetTable[CAPTHK_TARGET_INTERRUPTEVENT]);
  return static_cast<WORD>(ThunkConnect16(moduleFileName, companionFileName, hInst, dwReason,
                                          DataSegmentPointer(ModuleData.ThunkData16),
                                          DataSegmentPointer(ModuleData.ThunkData32Name), thunkSegment));
}

extern "C" WORD DLLENTRYPOINT(DWORD dwReason, WORD hInst, WORD /*wDS*/, WORD /*wHeapSize*/, DWORD /*dwReserved1*/,
                              WORD /*wReserved2*/) {
  WORD result = ThunkConnectStub(DataSegmentPointer(ModuleData.ModuleFileName),
                                 DataSegmentPointer(ModuleData.CompanionFileName), hInst, dwReason);
  return result != 0 ? 1 : 0;
}

extern "C" INT16 WEP(INT16 /*exitType*/) {
  if (DriverState.CaptureUnitReady != 0) CaptureUnitRelease();
  if (DriverState.ScreenDC != 0) {
    ReleaseDC(0, DriverState.ScreenDC);
    DriverState.ScreenDC = 0;
  }
  return 1;
}

extern "C" WORD ___EXPORTEDSTUB() { return 0; }
