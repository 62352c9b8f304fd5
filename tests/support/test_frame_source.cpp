/*
 * Delivers frame events by the platform clock to the current subscribers. One mutex guards
 * schedule, subscribers and counters, but is released while subscribers run, so that one of them
 * can call Schedule without deadlocking on it.
 */
#include "support/test_frame_source.h"

#include <vector>

#include "win16/mmsystem/clock.h"

namespace orvcap_test {

void TestFrameSource::Schedule(std::uint64_t firstMicros, std::uint64_t periodMicros) {
  {
    std::lock_guard lock(mutex_);
    period_ = periodMicros;
    next_ = periodMicros == 0 ? win16::kNoFrameEvent : firstMicros;
  }
  win16::FrameScheduleChanged();
}

void TestFrameSource::Stop() { Schedule(0, 0); }

int TestFrameSource::Subscribe(Subscriber subscriber) {
  std::lock_guard lock(mutex_);
  int token = nextToken_++;
  subscribers_.emplace(token, std::move(subscriber));
  return token;
}

void TestFrameSource::Unsubscribe(int token) {
  std::unique_lock lock(mutex_);
  subscribers_.erase(token);
  // A delivery under way may already have copied this subscriber, so erasing it is not enough. A
  // subscriber must not unsubscribe from within its own call: that call counts as in flight and
  // the wait would not end.
  idle_.wait(lock, [this] { return inFlight_ == 0; });
}

std::uint64_t TestFrameSource::NextFrameEventMicros() {
  std::lock_guard lock(mutex_);
  return next_;
}

unsigned TestFrameSource::DeliverDueFrameEvents() {
  unsigned count = 0;
  for (;;) {
    std::vector<Subscriber> calls;
    {
      std::lock_guard lock(mutex_);
      if (next_ == win16::kNoFrameEvent || next_ > win16::ClockMicros()) break;
      // Late events are made up one by one: next_ 1000, period 500 and a clock at 2100 give three
      // deliveries and leave next_ at 2500.
      next_ += period_;
      ++delivered_;
      ++inFlight_;
      for (const auto& [token, subscriber] : subscribers_) calls.push_back(subscriber);
    }
    for (const Subscriber& call : calls) call();  // with no lock of the source held
    {
      std::lock_guard lock(mutex_);
      --inFlight_;
    }
    idle_.notify_all();
    ++count;
  }
  return count;
}

std::uint64_t TestFrameSource::Delivered() const {
  std::lock_guard lock(mutex_);
  return delivered_;
}

std::size_t TestFrameSource::SubscriberCount() const {
  std::lock_guard lock(mutex_);
  return subscribers_.size();
}

}  // namespace orvcap_test
