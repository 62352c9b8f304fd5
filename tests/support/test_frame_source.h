// A frame-event source for tests: events every `period` microseconds of the platform clock from
// a first time on, until stopped. Counts what it delivered.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

#include "win16/mmsystem/frame_events.h"

namespace orvcap_test {

class TestFrameSource : public win16::FrameEventSource {
 public:
  // Schedules events at first, first + period, ... (period 0: no events).
  void Schedule(std::uint64_t firstMicros, std::uint64_t periodMicros);
  void Stop();

  int Subscribe(Subscriber subscriber) override;
  void Unsubscribe(int token) override;
  std::uint64_t NextFrameEventMicros() override;
  unsigned DeliverDueFrameEvents() override;

  std::uint64_t Delivered() const;
  std::size_t SubscriberCount() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::map<int, Subscriber> subscribers_;
  int nextToken_ = 1;
  unsigned inFlight_ = 0;
  std::uint64_t next_ = win16::kNoFrameEvent;
  std::uint64_t period_ = 0;
  std::uint64_t delivered_ = 0;
};

// Installs a source for the lifetime of the object and puts the previous one back.
class ScopedFrameSource {
 public:
  explicit ScopedFrameSource(win16::FrameEventSource* source) : previous_(win16::InstallFrameEventSource(source)) {}
  ~ScopedFrameSource() { win16::InstallFrameEventSource(previous_); }
  ScopedFrameSource(const ScopedFrameSource&) = delete;
  ScopedFrameSource& operator=(const ScopedFrameSource&) = delete;

 private:
  win16::FrameEventSource* previous_;
};

}  // namespace orvcap_test
