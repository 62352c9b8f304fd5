// Streaming capture: the stream messages and the frame event.
#pragma once

#include "driver/channel_instance.h"
#include "win16/types.h"

DWORD HandleStreamMessage(ChannelInstance* instance, UINT message, LPARAM lParam1, LPARAM lParam2);

// The frame event, called by the 32-bit companion through the thunk.
extern "C" void INTERRUPTEVENT();
