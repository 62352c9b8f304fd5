// DRIVERPROC, the module's installable-driver procedure, and the routing of channel messages.
#pragma once

#include "driver/channel_instance.h"
#include "win16/types.h"

extern "C" LRESULT DRIVERPROC(DWORD dwDriverID, HDRVR hDriver, UINT uMsg, LPARAM lParam1, LPARAM lParam2);

DWORD RouteChannelMessage(ChannelInstance* instance, UINT uMsg, LPARAM lParam1, LPARAM lParam2);
