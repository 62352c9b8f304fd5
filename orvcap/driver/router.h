// The routing of a channel's messages to their handlers.
#pragma once

#include "state/channel_instance.h"
#include "win16/kernel/types.h"

DWORD RouteChannelMessage(ChannelInstance* instance, UINT uMsg, LPARAM lParam1, LPARAM lParam2);
