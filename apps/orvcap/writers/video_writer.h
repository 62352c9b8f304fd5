// Writes captured frames to a video file through libavformat: AVI by default (OpenDML past the
// classic 1 GB limit), or the container the file name's extension names (NUT, for one; Matroska
// refuses raw RGB). Frames are 16-bit DIBs (RGB555, rows bottom-up); they are stored as rawvideo
// rgb555le, for AVI in a bottom-up DIB stream as they stand.
//
// The file is written under a temporary name beside its path and takes the path's place only when
// it is closed (output_file.h); a writer destroyed without Close leaves the path as it was. Room
// for the file's index and trailer is kept on the disk as the frames are written, so that a
// frame that does not fit (a full disk, the file size limit) is refused before it reaches the
// file and the frames before it can still be finished into a file that reads back whole.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "host/expected.h"

namespace writers {

struct VideoFormat {
  int width = 0;
  int height = 0;                        // of the DIB: positive for bottom-up rows
  std::uint32_t microSecPerFrame = 0;    // the frame period; the file's rate is its inverse
};

class VideoWriter {
 public:
  // Starts a file for `path`; the error is one line (the library's own message among it: the
  // library logs nothing itself), and `path` stays as it was. A container that does not take the
  // stream, or a name that asks for a sequence of pictures (.png, .jpg), is refused before
  // anything is written.
  static host::Expected<std::unique_ptr<VideoWriter>> Open(const std::string& path, const VideoFormat& format);
  // Discards the file unless it was closed.
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Appends one frame: a DIB of `format`, rows padded to 4 bytes. An error when the frame is too
  // short or the file cannot take it; the frames written before stay, and Close still finishes
  // the file with them.
  host::Status Write(std::span<const std::uint8_t> dib);
  // Finishes the file with the frames written and puts it in the place of the path. An error
  // when it could not be finished; what was written is put in place all the same.
  host::Status Close();
  // Removes the file written: the path stays as it was.
  void Discard();
  std::uint64_t FramesWritten() const { return frames_; }

 private:
  VideoWriter() = default;
  struct State;
  std::unique_ptr<State> state_;
  VideoFormat format_;
  std::uint64_t frames_ = 0;
  bool bottomUpInFile_ = false;  // AVI's DIB stream keeps the DIB's own row order
};

// The DIB line size of a 16-bit row: padded to 4 bytes.
std::size_t DibStride(int width);

}  // namespace writers
