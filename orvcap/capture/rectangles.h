// The channels' rectangles: the external-in destination (hw/ext_in_rect.h), and the capture
// source and destination; the rectangle messages of both channels.
#pragma once

#include "state/channel_instance.h"
#include "win16/kernel/types.h"

DWORD SetCaptureSourceRect(const RECT* rect);
DWORD GetCaptureSourceRect(RECT* rect);
DWORD SetCaptureDestRect(const RECT* rect);

DWORD HandleRectMessage(ChannelInstance* instance, WORD isSource, FARPTR rect, DWORD dwFlags);
