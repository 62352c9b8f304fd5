// The capture unit: its grant by handle, start and release, and writes of its registers.
#pragma once

#include "win16/kernel/types.h"

// Asks for the unit unless a handle is held; 1 when one is held afterwards.
WORD CaptureUnitAcquire();
// Starts the unit (engine command 1), enables its video port and decoder input, and sets the
// decoder up.
WORD CaptureUnitStart();
// Stops the unit (engine command 2) and gives its handle back.
WORD CaptureUnitRelease();
// Capture-unit register write (escape 10010 operation 1); the result is not reported.
void EngineWriteRegister(DWORD reg, DWORD value);
