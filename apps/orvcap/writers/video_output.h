// A video file being written, whichever writer writes it: the tool's own AVI writer (avi_file.h)
// or the one on libavformat in the media writers module (media_writers.h). What each call does is
// told at VideoWriter (video_writer.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "host/expected.h"

namespace writers {

class VideoOutput {
 public:
  virtual ~VideoOutput() = default;
  virtual host::Status Write(std::span<const std::uint8_t> dib, std::optional<std::uint32_t> capturedMillis) = 0;
  virtual host::Status Close() = 0;
  virtual void Discard() = 0;
  virtual std::uint64_t FramesWritten() const = 0;
  virtual std::uint64_t FramesInFile() const = 0;
  virtual std::optional<std::uint32_t> LastCapturedInFile() const = 0;
  virtual bool ReaderClosed() const = 0;
};

}  // namespace writers
