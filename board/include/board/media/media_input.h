// The decoding side of a file source: a file opened with libavformat, its best video stream and
// a libavcodec decoder for it, giving the stream's pictures one after another in presentation
// order.
//
// Only a regular file is opened, and only as that one file (a name with a colon is a file's name,
// never another protocol, and one with "%d" or "*" never a sequence of other files), so that a
// FIFO or a device cannot hang the reader. A picture larger than
// kMaxPictureSide on either side is refused before it is decoded: the board's active picture is
// at most 768 x 576, and decoding such a picture would only cost memory (gigabytes, over the
// decoder's threads and reference pictures) for detail the scaling throws away.
//
// A packet that can only give a picture already superseded is not decoded: one that decodes on
// its own (a key frame) followed by another key frame whose time is at or before the time the
// reader asks for (PassOver); a source that has fallen behind thus decodes only the picture it
// shows, where every picture decodes on its own.
//
// Damage in the middle of a file is counted and passed over: a packet the decoder refuses, a
// picture it marks as corrupt or concealed, a packet that cannot be read. Reading stops, as at
// the end of the file, only after an unbroken run of failures.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <string>

#include "host/expected.h"

extern "C" {
#include <libavutil/rational.h>
}

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace board {

// The largest picture width and height a file may have (so at most 64 Mi samples a picture).
constexpr int kMaxPictureSide = 8192;

class MediaInput {
 public:
  MediaInput() = default;
  ~MediaInput();
  MediaInput(const MediaInput&) = delete;
  MediaInput& operator=(const MediaInput&) = delete;

  // Opens `path` with a decoder on `threads` threads (0: as many as the library chooses). Fails
  // with the reason: the file's own, the size of a picture too large, or the library's.
  host::Status Open(const std::string& path, int threads);
  // The next picture into `frame` (which is unreferenced first); false at the end of the file.
  bool Next(AVFrame* frame);
  // Pictures that a later key frame due at or before `pts` (in the stream's time base) follows
  // need not be decoded; kNoPassOver decodes every one.
  static constexpr std::int64_t kNoPassOver = INT64_MIN;
  void PassOver(std::int64_t pts) { passOver_ = pts; }
  // The pictures passed over undecoded since the file was opened.
  std::uint64_t PassedOver() const { return passedOver_; }
  // Back to the first picture: a seek, or the file opened again where it cannot seek.
  host::Status Rewind();
  // A new decoder on `threads` threads (0: as many as the library chooses), the file read again
  // from the key frame at or before `pts` (in the stream's time base): the pictures from there on
  // come again, those up to `pts` included for the caller to pass over. Where the file cannot seek
  // there, the input goes on as it was, with the error.
  host::Status Redecode(int threads, std::int64_t pts);
  int Threads() const { return threads_; }

  AVRational TimeBase() const;
  // The stream's frame rate (its average, else its base rate); 0/1 when the file gives none.
  AVRational FrameRate() const;
  int Width() const;
  int Height() const;
  std::uint64_t Damaged() const { return damaged_; }
  // The library's text for the last failure, or "" when nothing has failed.
  const std::string& LastError() const { return lastError_; }
  // Why the last picture refused was refused (its size, over kMaxPictureSide), or "" when none was.
  std::string RefusedPicture() const;

 private:
  void Close();
  // A decoder for the stream on `threads` threads into `codec` (which the caller frees, also when
  // this fails); the library's error code.
  int OpenDecoder(const AVCodec* decoder, int threads, AVCodecContext*& codec);
  bool NoteFailure(int code);  // counts one failure; false once the run of them is too long
  // Sends the packet held back to the decoder, if any; false once the run of failures is too long.
  bool SendHeld();
  // The decoder's buffer for a picture, refused for a picture over the limit (on the decoder's
  // threads).
  static int PictureBuffer(AVCodecContext* codec, AVFrame* frame, int flags);

  std::string path_;
  int threads_ = 0;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVPacket* held_ = nullptr;  // the stream's last packet read, sent when the next one shows it is needed
  bool holding_ = false;
  std::int64_t passOver_ = kNoPassOver;
  std::uint64_t passedOver_ = 0;
  int stream_ = -1;
  bool draining_ = false;
  int failureRun_ = 0;
  std::uint64_t damaged_ = 0;
  std::string lastError_;
  std::atomic<std::uint64_t> refused_{0};  // the refused picture's width << 32 | height
};

// The library's text for an error code.
std::string MediaErrorText(int code);
// The reason a picture of `width` x `height` is refused, or "" when it is within the limit.
std::string PictureSizeProblem(int width, int height);

}  // namespace board
