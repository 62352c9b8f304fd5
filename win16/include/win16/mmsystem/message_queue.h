// Message queues: the windows of a host program that take posted messages, the way a
// DCB_WINDOW client of DriverCallback receives the driver's callbacks. A queue is named by a
// window handle; the runtime creates one, the platform posts to it, and the runtime reads it.
#pragma once

#include <chrono>

#include "win16/kernel/types.h"

namespace win16 {

struct QueueMessage {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;  // timeGetTime() when it was posted
};

// A new, empty queue; 0 when no handle is left.
HWND CreateMessageQueue();
// Destroys the queue with the messages still in it and wakes its readers. False for a handle
// that names no queue.
bool DestroyMessageQueue(HWND hwnd);
bool IsMessageQueue(HWND hwnd);

// Appends a message. False when `hwnd` names no queue.
bool PostQueueMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Takes the oldest message, if there is one; never waits.
bool PeekQueueMessage(HWND hwnd, QueueMessage& message);
// Waits up to `timeout` of real time for a message and takes it. False on timeout, or when the
// queue is destroyed or never existed.
bool GetQueueMessage(HWND hwnd, QueueMessage& message, std::chrono::milliseconds timeout);
// Messages waiting in the queue (0 for no queue).
std::size_t QueuedMessageCount(HWND hwnd);

}  // namespace win16
