// Video decoder programming over escape 10004.
#pragma once

#include "win16/types.h"

constexpr INT16 kStandardPal = 0, kStandardNtsc = 1;
constexpr INT16 kConnectorSVideo = 0, kConnectorComposite = 1;

WORD DecoderProbe();
WORD DecoderInit();
WORD DecoderSelectInput(INT16 connector);
WORD DecoderSetPicture(WORD contrast, WORD brightness, WORD color);
WORD DecoderSetStandard(INT16 standard);
WORD DecoderDetectStandard();
