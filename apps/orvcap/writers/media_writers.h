// What the tool sees of the writers that need the media libraries (libavformat, libavcodec,
// libswscale): a video file and the PNG encoder behind abstract interfaces, so that they and their
// libraries live in a module of their own (orvcap_media_writers.so), loaded only when a verb writes video
// or a PNG file. The header names no type of those libraries.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/expected.h"
#include "win16/host/host_module.h"
#include "writers/video_writer.h"

namespace writers {

// A video file being written: what VideoWriter does (video_writer.h).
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

// The module's one object.
class MediaWriters {
 public:
  // Starts a video file for `path`, as VideoWriter::Open does.
  virtual host::Expected<std::unique_ptr<VideoOutput>> OpenVideo(const std::string& path, const VideoFormat& format,
                                                                 const VideoEncoding& encoding) = 0;
  // Whether the encoder the encoding names takes its pixel format, as video_encoder.h's
  // CheckPixelFormat tells: the error is a usage message.
  virtual host::Status CheckPixelFormat(const VideoEncoding& encoding) = 0;
  // The bytes of a PNG file of a 16-bit DIB of `width` x `height` (rows bottom-up when the height
  // is positive), which holds at least the rows of that size.
  virtual host::Expected<std::vector<std::uint8_t>> EncodePng(int width, int height,
                                                              std::span<const std::uint8_t> dib) = 0;

 protected:
  ~MediaWriters() = default;
};

}  // namespace writers

// The module orvcap_media_writers.so; its interface version is raised whenever these interfaces change.
WIN16_HOST_MODULE_INTERFACE(writers::MediaWriters, orvcap_media_writers, 3, "media writers", "the tool", "writers");
