/*
 * Keeps message queues addressed by window handle, filled by posts from one thread and emptied by
 * polling or by a timed wait in another. One mutex guards the handle map and the queues' contents,
 * and one condition variable wakes the waiters of all queues. A waiter shares ownership of its
 * queue, so destroying the queue removes the handle at once while the waiter can still read the
 * destroyed flag.
 */
#include "win16/mmsystem/message_queue.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "kernel/platform_parts.h"
#include "win16/mmsystem/mmsystem.h"

namespace win16 {
namespace {

// Queue windows take handles from their own range, apart from the dialog manager's windows.
constexpr HWND kFirstQueueWindow = 0xC000;
constexpr HWND kLastQueueWindow = 0xFFFE;

struct Queue {
  std::deque<QueueMessage> messages;
  bool destroyed = false;
};

struct Queues {
  std::mutex mutex;
  std::condition_variable posted;
  std::map<HWND, std::shared_ptr<Queue>> byHandle;
  HWND next = kFirstQueueWindow;
};

Queues& queues() {
  static Queues q;
  return q;
}

std::shared_ptr<Queue> FindLocked(Queues& q, HWND hwnd) {
  auto it = q.byHandle.find(hwnd);
  return it == q.byHandle.end() ? nullptr : it->second;
}

}  // namespace

void detail::ResetMessageQueues() {
  Queues& q = queues();
  std::lock_guard lock(q.mutex);
  for (auto& [hwnd, queue] : q.byHandle) queue->destroyed = true;
  q.byHandle.clear();
  q.next = kFirstQueueWindow;
  q.posted.notify_all();
}

HWND CreateMessageQueue() {
  Queues& q = queues();
  std::lock_guard lock(q.mutex);
  // Tries each of the 16383 handles from 0xC000 to 0xFFFE at most once, going on from the last one
  // given, so a handle just freed is not reused at once. 0 means that all are taken.
  for (unsigned tries = 0; tries <= kLastQueueWindow - kFirstQueueWindow; ++tries) {
    HWND candidate = q.next;
    q.next = candidate == kLastQueueWindow ? kFirstQueueWindow : static_cast<HWND>(candidate + 1);
    if (!q.byHandle.contains(candidate)) {
      q.byHandle.emplace(candidate, std::make_shared<Queue>());
      return candidate;
    }
  }
  return 0;
}

bool DestroyMessageQueue(HWND hwnd) {
  Queues& q = queues();
  std::lock_guard lock(q.mutex);
  auto it = q.byHandle.find(hwnd);
  if (it == q.byHandle.end()) return false;
  it->second->destroyed = true;
  q.byHandle.erase(it);
  q.posted.notify_all();
  return true;
}

bool IsMessageQueue(HWND hwnd) {
  Queues& q = queues();
  std::lock_guard lock(q.mutex);
  return q.byHandle.contains(hwnd);
}

bool PostQueueMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Read before the lock, so two threads posting together may queue their messages in another
  // order than their times.
  DWORD now = timeGetTime();
  Queues& q = queues();
  std::lock_guard lock(q.mutex);
  std::shared_ptr<Queue> queue = FindLocked(q, hwnd);
  if (!queue) return false;
  queue->messages.push_back(QueueMessage{hwnd, message, wParam, lParam, now});
  // Waking just one thread could pick a waiter on another queue and leave the right one asleep.
  q.posted.notify_all();
  return true;
}

bool PeekQueueMessage(HWND hwnd, QueueMessage& message) {
  Queues& q = queues();
  std::lock_guard lock(q.mutex);
  std::shared_ptr<Queue> queue = FindLocked(q, hwnd);
  if (!queue || queue->messages.empty()) return false;
  message = queue->messages.front();
  queue->messages.pop_front();
  return true;
}

bool GetQueueMessage(HWND hwnd, QueueMessage& message, std::chrono::milliseconds timeout) {
  Queues& q = queues();
  std::unique_lock lock(q.mutex);
  std::shared_ptr<Queue> queue = FindLocked(q, hwnd);
  if (!queue) return false;
  bool ready = q.posted.wait_for(lock, timeout, [&] { return queue->destroyed || !queue->messages.empty(); });
  // Destruction wins over messages still queued: the waiter gets false and they are lost.
  if (!ready || queue->destroyed) return false;
  message = queue->messages.front();
  queue->messages.pop_front();
  return true;
}

std::size_t QueuedMessageCount(HWND hwnd) {
  Queues& q = queues();
  std::lock_guard lock(q.mutex);
  std::shared_ptr<Queue> queue = FindLocked(q, hwnd);
  return queue ? queue->messages.size() : 0;
}

}  // namespace win16
