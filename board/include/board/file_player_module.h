// What the board sees of its file sources: a file playing on an input behind abstract interfaces,
// so that the decoding and its libraries (libavformat, libavcodec, libswscale) live in a module of
// their own (orvcap_file_player.so), loaded only when a file source plays or is checked. How a
// file plays is told in media/file_source.h. The header names no type of those libraries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "board/file_word.h"
#include "board/test_pattern.h"
#include "board/video_standard.h"
#include "host/expected.h"
#include "win16/host/host_module.h"

namespace board {

// What a source reports of its playing.
struct PlaybackReport {
  bool file = false;           // the input carries a file
  std::uint64_t repeated = 0;  // fields shown again because the decoder had not reached them
  std::uint64_t damaged = 0;   // pictures the decoder could not decode whole, or not convert
  bool signalLost = false;     // the file has ended and the wire carries no signal
  std::string error;           // why the file does not play, when it does not
};

// A file playing on an input.
class FilePlayback {
 public:
  virtual ~FilePlayback() = default;
  // Brings the two fields of the board's frame `frame` into `raster` (the standard's active
  // picture, both fields); the first frame asked for is the source's start. Only the lines it
  // writes get new stamps: a field that stays as the raster holds it is not written again.
  virtual void LoadFrame(std::uint64_t frame, Raster& raster) = 0;
  // Whether the wire carries a signal at `micros` on the platform clock.
  virtual bool SignalAt(std::uint64_t micros) = 0;
  virtual PlaybackReport Report(std::uint64_t micros) = 0;
};

// A file's decoder threads chosen for the run: one, which costs the least processor time and is
// all the virtual clock needs (the board waits for every field); under the real clock, once one
// thread falls behind the wire, as many as the decoding library chooses. A file one thread cannot
// make a frame of within a frame period is decoded ahead on those from the start, and goes back to
// one when the board's first frame finds the virtual clock.
constexpr int kThreadsForTheRun = 0;

// A frame rate as a fraction; 0/1 when a file gives none.
struct FrameRate {
  int num = 0;
  int den = 1;
};

// What a first look at a file tells.
struct FileFacts {
  FrameRate rate;
  int width = 0, height = 0;
};

// The module's one object.
class FilePlayer {
 public:
  // Opens the file for `standard` and starts it playing, with `threads` decoder threads, or with
  // kThreadsForTheRun those the run needs. An error with the library's reason.
  virtual host::Expected<std::unique_ptr<FilePlayback>> Play(const FileInput& file, Standard standard, int threads) = 0;
  // Opens the file and decodes its first picture. An error with the reason.
  virtual host::Expected<FileFacts> Probe(const std::string& path) = 0;

 protected:
  ~FilePlayer() = default;
};

}  // namespace board

// The module orvcap_file_player.so; its interface version is raised whenever these interfaces change.
WIN16_HOST_MODULE_INTERFACE(board::FilePlayer, orvcap_file_player, 1, "file player", "the board", "player");
