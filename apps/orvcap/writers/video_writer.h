// Writes captured frames to a video file through libavformat: AVI by default (OpenDML past the
// classic 1 GB limit), NUT to standard output ("-"), the container the file name's extension
// names (NUT, Matroska, MP4, MOV, ...) or any muxer named. Frames are 16-bit DIBs (RGB555, rows
// bottom-up); they are stored as rawvideo rgb555le, the driver's own bytes (for AVI in a bottom-up
// DIB stream as they stand), or encoded through libavcodec (video_encoder.h). The file gives the
// rate it is written at, as a fraction (30000/1001, not a period rounded to microseconds), and
// each frame is shown at the time it was captured, on that rate's grid of periods: a frame the
// capture skipped is a gap (in AVI, an empty chunk).
//
// The file is written under a temporary name beside its path and takes the path's place only when
// it is closed (output_file.h); a writer destroyed without Close leaves the path as it was. Room
// for the file's index and trailer is kept on the disk as the frames are written, so that a
// frame that does not fit (a full disk, the file size limit) is refused before it reaches the
// file and the frames before it can still be finished into a file that reads back whole.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "client/dib_stride.h"
#include "host/expected.h"
#include "writers/frame_times.h"
#include "writers/video_format.h"

namespace writers {

class VideoWriter {
 public:
  // Starts a file for `path`; the error is one line (the library's own message among it: the
  // library logs nothing itself), and `path` stays as it was. A container that does not take the
  // stream, a name that asks for a sequence of pictures (.png, .jpg), and a container that must
  // seek in its file where the output cannot (standard output, a pipe) are refused before
  // anything is written.
  static host::Expected<std::unique_ptr<VideoWriter>> Open(const std::string& path, const VideoFormat& format,
                                                           const VideoEncoding& encoding = {});
  // Discards the file unless it was closed.
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Appends one frame: a DIB of `format`, rows padded to 4 bytes, captured at `capturedMillis`
  // (the first frame's time is the file's start; without a time, one period after the frame
  // before). An error when the frame is too short or the file cannot take it; the frames in the
  // file before stay, and Close still finishes the file with them. Once the file has refused a
  // frame, nothing more goes into it: an encoder's frames still held are not written after the gap.
  host::Status Write(std::span<const std::uint8_t> dib, std::optional<std::uint32_t> capturedMillis = std::nullopt);
  // Finishes the file with the frames in it (an encoder's frames still held first, unless the file
  // refused a frame) and puts it in the place of the path. An error when it could not be finished;
  // what was written is put in place all the same.
  host::Status Close();
  // Removes the file written: the path stays as it was.
  void Discard();
  // The frames given to Write and taken: an encoder may still hold some of them.
  std::uint64_t FramesWritten() const { return frames_; }
  // The frames the file holds: those the container took (an encoder's, as its packets come), all
  // of the frames written once Close has finished the file.
  std::uint64_t FramesInFile() const;
  // The capture time of the latest frame the file holds, on the file's grid of periods from the
  // first frame's time; none before the file holds a frame.
  std::optional<std::uint32_t> LastCapturedInFile() const;
  // True once a write found the pipe written to closed by its reader.
  bool ReaderClosed() const;

 private:
  VideoWriter() = default;
  struct State;
  std::unique_ptr<State> state_;
  VideoFormat format_;
  std::uint64_t frames_ = 0;
  FrameTimes times_{VideoFormat{}};
  bool bottomUpInFile_ = false;  // AVI's DIB stream keeps the DIB's own row order
};

}  // namespace writers
