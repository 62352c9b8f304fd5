// Formats and capture modes: the image format of the driver's channels.
#pragma once

#include "capture/capture_modes.h"
#include "state/channel_instance.h"
#include "win16/kernel/types.h"

constexpr DWORD kMinSizeImage = 4800;
constexpr DWORD kFormatHeaderSize = 40;

// The DIB line size of a width at a depth, padded to 4 bytes, in 16-bit arithmetic.
WORD LineSize(LONG width, WORD bitCount);

DWORD SetCaptureFormat(const BITMAPINFOHEADER* header, WORD size);
DWORD GetCaptureFormat(BITMAPINFOHEADER* header, WORD size);
DWORD SetSourceFormat(const BITMAPINFOHEADER* header, WORD size);

DWORD HandleFormatMessage(ChannelInstance* instance, UINT message, DWORD dwFlags, FARPTR configParms);
