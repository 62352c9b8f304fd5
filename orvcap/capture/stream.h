// Streaming capture: the stream messages, the buffer queue and the frame event.
#pragma once

#include "state/channel_instance.h"
#include "win16/kernel/types.h"

DWORD HandleStreamMessage(ChannelInstance* instance, UINT message, LPARAM lParam1, LPARAM lParam2);

// The frame event, called by the 32-bit companion through the thunk.
extern "C" void INTERRUPTEVENT();

// The operations behind the messages, each with the message's parameters.
DWORD StreamInit(FARPTR parms);
DWORD StreamFini();
DWORD StreamAddBuffer(FARPTR header);
DWORD StreamStart();
DWORD StreamStop();
DWORD StreamReset();
DWORD StreamGetError(FARPTR errorOut, FARPTR skippedOut);
DWORD StreamGetPosition(FARPTR time, DWORD size);

// The buffer queue: a FIFO of the client's headers, linked through dwReserved[0].
void QueuePut(FARPTR header);
// The oldest queued header, taken out of the queue; 0 when the queue is empty. A link that no
// longer names a queued header ends the queue there.
FARPTR QueueTake();

// Fills one queued buffer: DV_ERR_OK, or DV_ERR_SIZEFIELD when it is shorter than the image.
DWORD CaptureIntoBuffer(FARPTR header);
// Sends a callback to the stream's client, if it named one.
void NotifyClient(UINT message, DWORD dwParam1);
