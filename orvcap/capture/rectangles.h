// The channels' rectangles: the external-in destination, and the capture source and destination.
#pragma once

#include "driver/channel_instance.h"
#include "win16/types.h"

DWORD SetExtInDestRect(const RECT* rect);
DWORD GetExtInDestRect(RECT* rect);
DWORD SetCaptureSourceRect(const RECT* rect);
DWORD GetCaptureSourceRect(RECT* rect);
DWORD SetCaptureDestRect(const RECT* rect);

DWORD HandleRectMessage(ChannelInstance* instance, WORD isSource, FARPTR rect, DWORD dwFlags);
