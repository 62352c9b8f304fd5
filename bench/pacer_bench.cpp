// The companion's pacer under the real clock: how late it delivers frame events (the time of
// delivery minus the event's time, median) and how often it looks at the schedule per event,
// beside a bare thread that sleeps on a condition variable until each event time, in the same run.
// Events come at 30 per second for a few seconds. The targets: median lateness within 1.5x of
// the bare wait, and one look a event. Usage: pacer_bench [--seconds S]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame_pacer.h"
#include "win16/mmsystem/clock.h"
#include "win16/mmsystem/frame_events.h"

namespace {

constexpr std::uint64_t kPeriodMicros = 33'333;
constexpr double kTargetRatio = 1.5;

// Events every period from a first time on; records how late each was delivered.
class PeriodicSource : public win16::FrameEventSource {
 public:
  void Schedule(std::uint64_t first) {
    {
      std::lock_guard lock(mutex_);
      next_ = first;
    }
    win16::FrameScheduleChanged();
  }
  int Subscribe(Subscriber subscriber) override {
    std::lock_guard lock(mutex_);
    subscriber_ = std::move(subscriber);
    return 1;
  }
  void Unsubscribe(int) override {
    std::lock_guard lock(mutex_);
    subscriber_ = nullptr;
  }
  std::uint64_t NextFrameEventMicros() override {
    looks_.fetch_add(1);
    std::lock_guard lock(mutex_);
    return next_;
  }
  unsigned DeliverDueFrameEvents() override {
    std::uint64_t now = win16::ClockMicros();
    std::lock_guard lock(mutex_);
    unsigned delivered = 0;
    while (next_ <= now) {
      lateness_.push_back(now - next_);
      next_ += kPeriodMicros;
      ++delivered;
    }
    return delivered;
  }
  std::vector<std::uint64_t> Lateness() {
    std::lock_guard lock(mutex_);
    return lateness_;
  }
  std::uint64_t Looks() const { return looks_.load(); }

 private:
  std::mutex mutex_;
  Subscriber subscriber_;
  std::uint64_t next_ = win16::kNoFrameEvent;
  std::vector<std::uint64_t> lateness_;
  std::atomic<std::uint64_t> looks_{0};
};

std::uint64_t Median(std::vector<std::uint64_t> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A bare thread sleeping on a condition variable until each event time of the same schedule.
std::vector<std::uint64_t> BareWait(std::uint64_t first, int events) {
  std::mutex mutex;
  std::condition_variable never;
  std::vector<std::uint64_t> lateness;
  auto start = std::chrono::steady_clock::now() - std::chrono::microseconds(win16::ClockMicros());
  std::unique_lock lock(mutex);
  for (int i = 0; i < events; ++i) {
    std::uint64_t at = first + static_cast<std::uint64_t>(i) * kPeriodMicros;
    never.wait_until(lock, start + std::chrono::microseconds(at), [] { return false; });
    lateness.push_back(win16::ClockMicros() - at);
  }
  return lateness;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--seconds") seconds = std::max(0.5, std::atof(argv[i + 1]));
  }
  const int events = static_cast<int>(seconds * 1e6 / kPeriodMicros);
  win16::SetClockMode(win16::ClockMode::Real);

  PeriodicSource source;
  win16::InstallFrameEventSource(&source);
  orvcap32::FramePacer pacer([] {});
  pacer.Start();
  source.Schedule(win16::ClockMicros() + kPeriodMicros);
  std::this_thread::sleep_for(std::chrono::microseconds(static_cast<std::uint64_t>(events) * kPeriodMicros));
  pacer.Stop();
  win16::InstallFrameEventSource(nullptr);
  std::vector<std::uint64_t> paced = source.Lateness();
  double looksPerEvent = paced.empty() ? 0 : static_cast<double>(source.Looks()) / paced.size();

  std::vector<std::uint64_t> bare = BareWait(win16::ClockMicros() + kPeriodMicros, events);
  std::uint64_t pacedMedian = Median(paced), bareMedian = Median(bare);
  std::printf("pacer: %zu events, median %llu us late, %.2f looks at the schedule an event\n", paced.size(),
              static_cast<unsigned long long>(pacedMedian), looksPerEvent);
  std::printf("bare condition-variable wait: median %llu us late   ratio %.2f (target <= %.1f)\n",
              static_cast<unsigned long long>(bareMedian),
              bareMedian == 0 ? 0.0 : static_cast<double>(pacedMedian) / static_cast<double>(bareMedian), kTargetRatio);
  return 0;
}
