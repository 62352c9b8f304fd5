// Module attach, detach and unload: DLLENTRYPOINT with the thunk link, WEP, and the exported stub.
#pragma once

#include "win16/kernel/types.h"

extern "C" WORD DLLENTRYPOINT(DWORD dwReason, WORD hInst, WORD wDS, WORD wHeapSize, DWORD dwReserved1, WORD wReserved2);
extern "C" INT16 WEP(INT16 exitType);
extern "C" WORD ___EXPORTEDSTUB();  // NOLINT(bugprone-reserved-identifier): the name the module exports

// Continues into ThunkConnect16 with the thunk data, the companion's thunk data name and the
// thunk's code selector; gives its result.
WORD ThunkConnectStub(FARPTR moduleFileName, FARPTR companionFileName, HINSTANCE hInst, DWORD dwReason);
