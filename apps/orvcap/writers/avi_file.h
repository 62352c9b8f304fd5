// The tool's own writer of the AVI files it writes by default: rawvideo RGB555 in a DIB stream,
// laid out byte for byte as the libavformat writer (video_writer.h) lays out the same frames, so
// that a capture reads the same whichever wrote it, without loading FFmpeg's libraries. It writes
// one RIFF of at most 1 GiB with its idx1 index; a file that could grow past that (the OpenDML
// extension) and a rate above 1000 frames a second are left to the libavformat writer, chosen
// before anything is written (video_files.h).
//
// As VideoWriter: the file is written under a temporary name and takes the path's place when it
// is closed; room for the index is kept on the disk as the frames are written, so that a frame
// that does not fit is refused and the frames before it are still finished into a whole file; a
// frame the capture skipped is an empty chunk. Each frame goes to the file in one write.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/expected.h"
#include "writers/frame_times.h"
#include "writers/output_file.h"
#include "writers/video_format.h"
#include "writers/video_output.h"

namespace writers {

// The most a capture may put in its file, known before it starts: the frames, and the periods
// they may span (the frames and the gaps the capture may skip between them).
struct FrameBudget {
  std::uint64_t frames = 0;
  std::uint64_t periods = 0;
};

class AviFile final : public VideoOutput {
 public:
  // Whether this writer writes frames of `format` within `budget`: the file stays in one RIFF and
  // the rate is one the libavformat writer keeps as it is.
  static bool Holds(const VideoFormat& format, const FrameBudget& budget);
  // Starts the file for `path`, as VideoWriter::Open does for an AVI file; an output that cannot
  // seek (standard output, a pipe) is refused before anything is written.
  static host::Expected<std::unique_ptr<AviFile>> Open(const std::string& path, const VideoFormat& format);
  ~AviFile() override;
  AviFile(const AviFile&) = delete;
  AviFile& operator=(const AviFile&) = delete;

  host::Status Write(std::span<const std::uint8_t> dib, std::optional<std::uint32_t> capturedMillis) override;
  host::Status Close() override;
  void Discard() override;
  std::uint64_t FramesWritten() const override { return frames_; }
  std::uint64_t FramesInFile() const override { return frames_; }
  std::optional<std::uint32_t> LastCapturedInFile() const override;
  bool ReaderClosed() const override { return false; }

 private:
  // One chunk of the movi list as the idx1 index gives it.
  struct IndexEntry {
    std::uint32_t flags, offset, size;
  };
  AviFile(const std::string& path, const VideoFormat& format);
  host::Status WriteHeader();
  host::Status PutFrame(std::span<const std::uint8_t> data, std::int64_t period);
  host::Status WriteTrailer();
  host::Status Patch(std::int64_t at, std::uint32_t value);

  std::string path_;
  VideoFormat format_;
  FrameTimes times_;
  std::unique_ptr<OutputFile> file_;
  std::vector<IndexEntry> index_;
  std::vector<std::uint8_t> rows_;   // a top-down frame's rows with their padding cleared
  std::vector<std::uint8_t> empty_;  // the empty chunks of the periods skipped before a frame
  std::int64_t moviStart_ = 0;       // where the movi list's type is, the origin of the index's offsets
  std::uint32_t chunks_ = 0;         // the chunks of the movi list, empty ones included
  std::uint32_t largest_ = 0;        // the largest chunk's size
  std::uint64_t frames_ = 0;
  std::int64_t lastPeriod_ = -1;
  bool refused_ = false;  // the file refused a frame: nothing more goes in
  bool done_ = false;
};

}  // namespace writers
