#include "frame_pacer.h"

#include <algorithm>
#include <chrono>

#include "win16/clock.h"

namespace orvcap32 {
namespace {

// How long the thread waits at most before it looks at the clock mode and the schedule again,
// which a stream start or a mode switch may have changed meanwhile.
constexpr std::uint64_t kLookAgainMicros = 5000;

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
  thread_ = std::thread([this] { Run(); });
}

void FramePacer::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (source_ != nullptr && token_ != 0) source_->Unsubscribe(token_);
  source_ = nullptr;
  token_ = 0;
}

bool FramePacer::Pause(std::uint64_t micros) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, std::chrono::microseconds(micros), [this] { return stopping_; });
  return !stopping_;
}

void FramePacer::Run() {
  for (;;) {
    if (win16::GetClockMode() == win16::ClockMode::Virtual) {
      if (!Pause(kLookAgainMicros)) return;
      continue;
    }
    std::uint64_t next = source_->NextFrameEventMicros();
    std::uint64_t now = win16::ClockMicros();
    if (next == win16::kNoFrameEvent || next > now) {
      std::uint64_t wait = next == win16::kNoFrameEvent ? kLookAgainMicros : std::min(next - now, kLookAgainMicros);
      if (!Pause(wait)) return;
      continue;
    }
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    source_->DeliverDueFrameEvents();
  }
}

}  // namespace orvcap32
