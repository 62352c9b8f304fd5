// Frame events of the capture engine. The display driver's side (the emulated board, or a test's
// own source) offers them; the 32-bit companion subscribes and turns each into a call of the
// driver's frame-event entry through the thunk.
//
// Event times are on the platform clock (win16::ClockMicros). Under the real clock a pacer waits
// for NextFrameEventMicros and then asks for delivery; under the virtual clock the host that
// advances the clock asks for delivery itself (win16::DeliverDueFrameEvents), so that every event
// happens at a point the host chooses.
#pragma once

#include <cstdint>
#include <functional>

namespace win16 {

constexpr std::uint64_t kNoFrameEvent = UINT64_MAX;

class FrameEventSource {
 public:
  using Subscriber = std::function<void()>;
  virtual ~FrameEventSource() = default;
  // Adds a subscriber, called once per delivered event; gives a token for Unsubscribe (never 0).
  virtual int Subscribe(Subscriber subscriber) = 0;
  // Removes a subscriber. When this returns, the subscriber is not being called and will not be.
  virtual void Unsubscribe(int token) = 0;
  // Clock time of the next event in microseconds, kNoFrameEvent while none is scheduled.
  virtual std::uint64_t NextFrameEventMicros() = 0;
  // Delivers, in order, every event whose time has come at the current clock reading, each once
  // (also when two threads ask at the same time), and gives how many it delivered. Subscribers are
  // called with none of the source's own locks held, so that they may enter the driver, which in
  // turn may call the display driver.
  virtual unsigned DeliverDueFrameEvents() = 0;
};

// Installs `source` (not owned; nullptr for none) and gives the one installed before. A companion
// subscribes to the source installed when it attaches.
FrameEventSource* InstallFrameEventSource(FrameEventSource* source);
FrameEventSource* InstalledFrameEventSource();

// Whoever waits for the next frame event (the companion's pacer) watches the schedule, so that it
// sleeps until the event and wakes early only when the schedule may have changed: a source calls
// FrameScheduleChanged when it starts or stops its events, and the platform does so when a source
// is installed and when the clock changes its mode. A watcher is called on the changer's thread
// and must only note the change. Watch gives a token for Unwatch (never 0).
int WatchFrameSchedule(std::function<void()> watcher);
void UnwatchFrameSchedule(int token);
void FrameScheduleChanged();

// For a host that drives the virtual clock: delivers the due events of the installed source.
// 0 when none is installed.
unsigned DeliverDueFrameEvents();
std::uint64_t NextFrameEventMicros();

}  // namespace win16
