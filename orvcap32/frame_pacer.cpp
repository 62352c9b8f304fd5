#include "frame_pacer.h"

#include <algorithm>
#include <chrono>

#include "win16/mmsystem/clock.h"

namespace orvcap32 {
namespace {

// The longest the thread sleeps without looking at the schedule: a source that does not report
// its changes is still served, if late. A source that reports them wakes the thread at once.
constexpr std::uint64_t kLookAgainMicros = 250'000;

}  // namespace

FramePacer::FramePacer(std::function<void()> onEvent) : onEvent_(std::move(onEvent)) {}

FramePacer::~FramePacer() { Stop(); }

void FramePacer::Start() {
  if (thread_.joinable()) return;
  source_ = win16::InstalledFrameEventSource();
  if (source_ == nullptr) return;
  token_ = source_->Subscribe(onEvent_);
  {
    std::lock_guard lock(mutex_);
    stopping_ = false;
  }
  watch_ = win16::WatchFrameSchedule([this] {
    std::lock_guard lock(mutex_);
    ++changes_;
    wake_.notify_all();
  });
  thread_ = std::thread([this] { Run(); });
}

void FramePacer::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (watch_ != 0) win16::UnwatchFrameSchedule(watch_);
  watch_ = 0;
  if (source_ != nullptr && token_ != 0) source_->Unsubscribe(token_);
  source_ = nullptr;
  token_ = 0;
}

FramePacer::Woken FramePacer::Pause(std::uint64_t micros, std::uint64_t changesSeen) {
  std::unique_lock lock(mutex_);
  bool early =
      wake_.wait_for(lock, std::chrono::microseconds(micros), [&] { return stopping_ || changes_ != changesSeen; });
  if (stopping_) return Woken::Stopping;
  return early ? Woken::Changed : Woken::TimeUp;
}

// One wake-up and one look at the schedule per frame event: the thread sleeps until the next
// event is due (or the schedule or the clock's mode changes), has it delivered, and looks when
// the one after it is due.
void FramePacer::Run() {
  bool eventDue = false;
  for (;;) {
    std::uint64_t changesSeen = 0;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      changesSeen = changes_;
    }
    if (eventDue) source_->DeliverDueFrameEvents();
    eventDue = false;
    std::uint64_t wait = kLookAgainMicros;
    if (win16::GetClockMode() == win16::ClockMode::Real) {
      std::uint64_t next = source_->NextFrameEventMicros();
      std::uint64_t now = win16::ClockMicros();
      if (next != win16::kNoFrameEvent && next <= now) {
        eventDue = true;
        continue;
      }
      if (next != win16::kNoFrameEvent && next - now <= kLookAgainMicros) {
        wait = next - now;
        eventDue = true;
      }
    }
    Woken woken = Pause(wait, changesSeen);
    if (woken == Woken::Stopping) return;
    if (woken == Woken::Changed) eventDue = false;
  }
}

}  // namespace orvcap32
