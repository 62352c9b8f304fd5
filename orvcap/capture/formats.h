// Formats, capture modes and rectangles: the image geometry of the driver.
#pragma once

#include "capture/capture_modes.h"
#include "driver/channel_instance.h"
#include "win16/types.h"

constexpr DWORD kMinSizeImage = 4800;
constexpr DWORD kFormatHeaderSize = 40;

// The DIB line size of a width at a depth, padded to 4 bytes, in 16-bit arithmetic.
WORD LineSize(LONG width, WORD bitCount);

DWORD SetCaptureFormat(const BITMAPINFOHEADER* header, WORD size);
DWORD GetCaptureFormat(BITMAPINFOHEADER* header, WORD size);
DWORD SetSourceFormat(const BITMAPINFOHEADER* header, WORD size);

DWORD SetExtInDestRect(const RECT* rect);
DWORD GetExtInDestRect(RECT* rect);
DWORD SetCaptureSourceRect(const RECT* rect);
DWORD GetCaptureSourceRect(RECT* rect);
DWORD SetCaptureDestRect(const RECT* rect);

DWORD HandleFormatMessage(ChannelInstance* instance, UINT message, DWORD dwFlags, FARPTR configParms);
DWORD HandleRectMessage(ChannelInstance* instance, WORD isSource, FARPTR rect, DWORD dwFlags);
