// Where the capture's video file is written: the tool's own AVI writer (avi_file.h) for the files
// it covers, the rawvideo AVI the tool writes by default, so that such a run loads none of
// FFmpeg's libraries; the libavformat writer of the media writers module (media_writers.h) for
// every other container and codec. The writer is chosen before anything is written.
#pragma once

#include <memory>
#include <string>

#include "host/expected.h"
#include "writers/avi_file.h"
#include "writers/video_format.h"
#include "writers/video_output.h"

namespace writers {

// Whether the file asked for is one the tool's own AVI writer may write, as far as the name and
// the encoding tell: the DIB's own bytes in AVI, named by --format avi or by a name ending in .avi.
// Whether it does then depends on the frames (AviFile::Holds); where it does not, the media writers
// module writes the file.
bool OwnAviCovers(const std::string& path, const VideoEncoding& encoding);

// Starts the video file for `path`, as VideoWriter::Open does, by the writer that covers it; the
// media writers module is loaded here when it is needed and not loaded yet (the error names it).
host::Expected<std::unique_ptr<VideoOutput>> OpenVideoFile(const std::string& path, const VideoFormat& format,
                                                           const VideoEncoding& encoding, const FrameBudget& budget);

}  // namespace writers
