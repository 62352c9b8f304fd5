// What the tool sees of the writers that need the media libraries (libavformat, libavcodec,
// libswscale): a video file behind an abstract interface, so that the writer and its libraries
// live in a module of their own (orvcap_media_writers.so), loaded only for the video files the
// tool's own AVI writer does not write (video_files.h). The header names no type of those
// libraries.
#pragma once

#include <memory>
#include <string>

#include "host/expected.h"
#include "win16/host/host_module.h"
#include "writers/video_format.h"
#include "writers/video_output.h"

namespace writers {

// The module's one object.
class MediaWriters {
 public:
  // Starts a video file for `path`, as VideoWriter::Open does.
  virtual host::Expected<std::unique_ptr<VideoOutput>> OpenVideo(const std::string& path, const VideoFormat& format,
                                                                 const VideoEncoding& encoding) = 0;
  // Whether the encoder the encoding names takes its pixel format, as video_encoder.h's
  // CheckPixelFormat tells: the error is a usage message.
  virtual host::Status CheckPixelFormat(const VideoEncoding& encoding) = 0;

 protected:
  ~MediaWriters() = default;
};

}  // namespace writers

// The module orvcap_media_writers.so; its interface version is raised whenever these interfaces change.
WIN16_HOST_MODULE_INTERFACE(writers::MediaWriters, orvcap_media_writers, 4, "media writers", "the tool", "writers");
