/*
 * Keeps the time of a stream and hands out its frame boundaries in order as numbered events. Start
 * fixes the origin and the first boundary; NextEventMicros tells when the next one falls, and
 * TakeDue consumes it.
 */
#include "board/stream_clock.h"

namespace board {

void StreamClock::Prepare() {
  running_ = false;
  started_ = false;
  startMicros_ = stopMicros_ = 0;
  sequence_ = 0;
}

void StreamClock::Start(std::uint64_t now, Standard standard) {
  running_ = true;
  started_ = true;
  standard_ = standard;
  startMicros_ = now;
  sequence_ = 0;
  // The first event is the first frame boundary after the start.
  nextFrame_ = FrameAt(standard, now) + 1;
}

void StreamClock::Stop(std::uint64_t now) {
  // A repeated stop keeps the first stop time, at which TimeMs stays frozen.
  if (running_) stopMicros_ = now;
  running_ = false;
}

std::uint32_t StreamClock::TimeMs(std::uint64_t now) const {
  if (!started_) return 0;
  return StreamMs(running_ ? now : stopMicros_);
}

std::uint32_t StreamClock::StreamMs(std::uint64_t micros) const {
  if (!started_ || micros < startMicros_) return 0;
  return static_cast<std::uint32_t>((micros - startMicros_) / 1000);
}

std::optional<std::uint64_t> StreamClock::NextEventMicros() const {
  if (!running_) return std::nullopt;
  return FrameStartMicros(standard_, nextFrame_);
}

// A late caller gets one boundary per call, each with its own time, so none is skipped.
bool StreamClock::TakeDue(std::uint64_t now, FrameEvent& event) {
  if (!running_) return false;
  std::uint64_t at = FrameStartMicros(standard_, nextFrame_);
  if (at > now) return false;
  event.sequence = sequence_++;
  event.micros = at;
  ++nextFrame_;
  return true;
}

}  // namespace board
