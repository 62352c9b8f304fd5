/*
 * Holds the one installed source of frame events and passes questions about due and coming events
 * to it. Watchers registered here are told when the source is swapped or reports a new schedule.
 * The source pointer is atomic and the watcher list has its own mutex, so asking the source takes
 * no lock here.
 */
#include "win16/mmsystem/frame_events.h"

#include <atomic>
#include <map>
#include <mutex>

#include "kernel/platform_parts.h"

namespace win16 {
namespace {

std::atomic<FrameEventSource*> installed{nullptr};

struct ScheduleWatchers {
  std::mutex mutex;
  std::map<int, std::function<void()>> watchers;
  int nextToken = 1;
};

ScheduleWatchers& Watchers() {
  static ScheduleWatchers w;
  return w;
}

}  // namespace

FrameEventSource* InstallFrameEventSource(FrameEventSource* source) {
  FrameEventSource* previous = installed.exchange(source);
  // Runs after the exchange, so that a watcher asking for the next event already gets the new
  // source's answer.
  FrameScheduleChanged();
  return previous;
}

int WatchFrameSchedule(std::function<void()> watcher) {
  ScheduleWatchers& w = Watchers();
  std::lock_guard lock(w.mutex);
  int token = w.nextToken++;
  w.watchers.emplace(token, std::move(watcher));
  return token;
}

void UnwatchFrameSchedule(int token) {
  ScheduleWatchers& w = Watchers();
  std::lock_guard lock(w.mutex);
  w.watchers.erase(token);
}

void FrameScheduleChanged() {
  ScheduleWatchers& w = Watchers();
  std::lock_guard lock(w.mutex);
  // Watchers run with the mutex held: none may watch, unwatch, install a source or announce a
  // change from inside its call.
  for (auto& [token, watcher] : w.watchers) watcher();
}
FrameEventSource* InstalledFrameEventSource() { return installed.load(); }

void detail::ResetFrameEventSource() { installed.store(nullptr); }

unsigned DeliverDueFrameEvents() {
  FrameEventSource* source = installed.load();
  return source ? source->DeliverDueFrameEvents() : 0;
}

std::uint64_t NextFrameEventMicros() {
  FrameEventSource* source = installed.load();
  return source ? source->NextFrameEventMicros() : kNoFrameEvent;
}

}  // namespace win16
