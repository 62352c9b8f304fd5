// Formats, capture modes and rectangles.
#pragma once

#include "driver/channel_instance.h"
#include "win16/types.h"

DWORD HandleFormatMessage(ChannelInstance* instance, UINT message, DWORD dwFlags, FARPTR configParms);
DWORD HandleRectMessage(ChannelInstance* instance, WORD isSource, FARPTR rect, DWORD dwFlags);
