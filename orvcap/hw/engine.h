// Capture engine control: the capture unit, its registers and the engine commands.
#pragma once

#include "win16/types.h"

WORD CaptureUnitAcquire();
WORD CaptureUnitStart();
WORD CaptureUnitRelease();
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
