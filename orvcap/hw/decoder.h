// Video decoder programming over escape 10004.
#pragma once

#include "win16/kernel/types.h"

constexpr INT16 kStandardPal = 0, kStandardNtsc = 1;
constexpr INT16 kConnectorSVideo = 0, kConnectorComposite = 1;

// 1 when the decoder answers at its address, else 0.
WORD DecoderProbe();
// The programming operations write their registers without looking at the results of the writes,
// and answer 1 always: a decoder that stops answering goes unnoticed until the next probe. They
// keep their WORD result, which callers may test.
WORD DecoderInit();
WORD DecoderSelectInput(INT16 connector);
WORD DecoderSetPicture(WORD contrast, WORD brightness, WORD color);
WORD DecoderSetStandard(INT16 standard);
// The standard of the signal the decoder sees: kStandardPal or kStandardNtsc.
WORD DecoderDetectStandard();
