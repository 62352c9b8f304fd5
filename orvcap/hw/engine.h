// The capture engine's commands: the capture window, its register set, capture size, single
// frames, enabling and the stream.
#pragma once

#include "win16/kernel/types.h"

WORD EngineSetWindow(INT16 standard);
WORD EngineSetFilters();
WORD EngineSetCaptureSize(DWORD width, DWORD height);
// `buffer` is the far pointer to the frame buffer; `captureTime` receives the capture time on
// success and is left untouched on failure.
WORD EngineCaptureFrame(FARPTR buffer, DWORD* captureTime);
WORD EngineEnable(WORD on);
WORD EngineStreamInit();
WORD EngineStreamStart();
WORD EngineStreamStop();
// The stream time in milliseconds, or kNoStreamTime when the escape fails.
constexpr DWORD kNoStreamTime = 0xFFFFFFFF;
DWORD EngineStreamTime();
