// Channel open and close: the handlers of DRV_OPEN and DRV_CLOSE.
#pragma once

#include "state/channel_instance.h"
#include "win16/kernel/types.h"

// `params` is the far pointer to the caller's VIDEO_OPEN_PARMS. Gives the identifier of the new
// ChannelInstance, or 0 with the reason in dwError.
WORD OpenChannel(FARPTR params);
// DV_ERR_OK, or DV_ERR_STILLPLAYING when the video-in channel is streaming.
DWORD CloseChannel(ChannelInstance* instance);
