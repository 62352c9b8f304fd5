// The decoding side of a file source: a file opened with libavformat, its best video stream and
// a libavcodec decoder for it, giving the stream's pictures one after another in presentation
// order.
//
// Damage in the middle of a file is counted and passed over: a packet the decoder refuses, a
// picture it marks as corrupt or concealed, a packet that cannot be read. Reading stops, as at
// the end of the file, only after an unbroken run of failures.
#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/rational.h>
}

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace board {

class MediaInput {
 public:
  MediaInput() = default;
  ~MediaInput();
  MediaInput(const MediaInput&) = delete;
  MediaInput& operator=(const MediaInput&) = delete;

  // Opens `path` with a decoder on `threads` threads (0: as many as the library chooses). False
  // with the library's reason.
  bool Open(const std::string& path, int threads, std::string& error);
  // The next picture into `frame` (which is unreferenced first); false at the end of the file.
  bool Next(AVFrame* frame);
  // Back to the first picture: a seek, or the file opened again where it cannot seek.
  bool Rewind();

  AVRational TimeBase() const;
  // The stream's frame rate (its average, else its base rate); 0/1 when the file gives none.
  AVRational FrameRate() const;
  int Width() const;
  int Height() const;
  std::uint64_t Damaged() const { return damaged_; }
  // The library's text for the last failure, or "" when nothing has failed.
  const std::string& LastError() const { return lastError_; }

 private:
  void Close();
  bool NoteFailure(int code);  // counts one failure; false once the run of them is too long

  std::string path_;
  int threads_ = 0;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  int stream_ = -1;
  bool draining_ = false;
  int failureRun_ = 0;
  std::uint64_t damaged_ = 0;
  std::string lastError_;
};

// The library's text for an error code.
std::string MediaErrorText(int code);

}  // namespace board
