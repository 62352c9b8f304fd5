// The engine's stream clock and its frame events. The clock counts milliseconds from the start
// of a stream (command 9); while a stream runs, a frame event falls at every frame boundary of
// the stream's standard (25 frames/s for PAL, 30000/1001 for NTSC) on the platform clock.
#pragma once

#include <cstdint>
#include <optional>

#include "board/video_standard.h"

namespace board {

struct FrameEvent {
  std::uint64_t sequence = 0;  // 0 for the first event of a stream
  std::uint64_t micros = 0;    // platform clock at which the event fell
};

class StreamClock {
 public:
  void Prepare();                                    // command 7: clock back to 0, no stream
  void Start(std::uint64_t now, Standard standard);  // command 9
  void Stop(std::uint64_t now);                      // command 8
  bool Running() const { return running_; }
  bool Started() const { return started_; }
  // Milliseconds since the start; frozen at the stop; 0 before any start.
  std::uint32_t TimeMs(std::uint64_t now) const;
  // The stream time in milliseconds of a platform time (0 for one before the start).
  std::uint32_t StreamMs(std::uint64_t micros) const;
  // The next frame event, while a stream runs.
  std::optional<std::uint64_t> NextEventMicros() const;
  // Takes the next event if it is due at `now`.
  bool TakeDue(std::uint64_t now, FrameEvent& event);

 private:
  bool running_ = false, started_ = false;
  Standard standard_ = Standard::Ntsc;
  std::uint64_t startMicros_ = 0, stopMicros_ = 0;
  std::uint64_t nextFrame_ = 0;  // frame boundary of the next event
  std::uint64_t sequence_ = 0;
};

}  // namespace board
