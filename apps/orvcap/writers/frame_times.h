// The times of a video file's frames, the same whichever writer writes the file: the inverse of
// the file's rate as its time base, and each frame's place on that grid of periods from its
// capture time, to the nearest period.
#pragma once

#include <cstdint>
#include <optional>

#include "writers/video_format.h"

namespace writers {

// The frame period in seconds as a fraction in lowest terms: the time base the frames are counted
// on, the inverse of the file's rate (1001/30000 for 30000/1001 frames a second).
struct FramePeriod {
  int num = 1;
  int den = 1;
};
FramePeriod FramePeriodOf(const VideoFormat& format);

// Places frames on the file's grid of periods as they are written.
class FrameTimes {
 public:
  explicit FrameTimes(const VideoFormat& format) : rate_(format.rate) {}

  // The period of the next frame, captured at `capturedMillis` (the first frame's time is the
  // file's start; without a time, one period after the frame before): the time since the first
  // frame in periods of the file's rate, to the nearest, and a time that rounds onto the frame
  // before or earlier is the next period. Taken by Advance once the frame is in.
  std::int64_t NextPeriod(std::optional<std::uint32_t> capturedMillis) const;
  void Advance(std::int64_t period, std::optional<std::uint32_t> capturedMillis);
  // The capture time of the frame in `period`, on the grid from the first frame's time, to the
  // nearest millisecond.
  std::uint32_t CapturedAt(std::int64_t period) const;

 private:
  FrameRate rate_;
  std::uint64_t frames_ = 0;
  std::uint32_t firstMillis_ = 0;  // the first frame's capture time
  std::int64_t lastPeriod_ = -1;   // the last frame's period
};

}  // namespace writers
