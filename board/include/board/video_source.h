// A video source on one of the board's two inputs: a standard, a picture, and the raster of the
// frame that is on the wire at a given time. The picture is one of the test pictures, or a file
// (file_player_module.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "board/file_word.h"
#include "board/test_pattern.h"
#include "board/video_standard.h"

namespace board {

class FilePlayback;
struct PlaybackReport;

enum class Input { Composite, SVideo };
constexpr int kInputCount = 2;
const char* NameOf(Input input);  // "composite", "svideo"

struct SourceConfig {
  Picture picture = Picture::Bars;
  Standard standard = Standard::Ntsc;
  FileInput file;  // for Picture::File
  bool operator==(const SourceConfig&) const = default;
};

class VideoSource {
 public:
  VideoSource();
  ~VideoSource();
  VideoSource(const VideoSource&) = delete;
  VideoSource& operator=(const VideoSource&) = delete;

  // Sets the picture and standard; a file starts playing (and gives no signal when it cannot be
  // played). The raster is made and the picture's background drawn at the first frame taken
  // after it, so that a source never captured costs nothing.
  void Configure(const SourceConfig& config);
  const SourceConfig& Config() const { return config_; }
  // False until the first Configure.
  bool Configured() const { return configured_; }
  // Whether the wire carries a signal at `micros` on the platform clock: a file that has ended
  // carries none.
  bool HasSignalAt(std::uint64_t micros) const;
  Standard SignalStandard() const { return config_.standard; }
  const StandardTiming& Timing() const { return TimingOf(config_.standard); }

  // The raster carrying frame `n` (both fields); drawn on first use. No allocation after the
  // first frame of a configuration.
  const Raster& Frame(std::uint64_t n);
  // How a file source plays (a report with `file` false for the test pictures).
  PlaybackReport Playback(std::uint64_t micros) const;

 private:
  // Makes the raster for the configuration and draws the picture's background into it.
  void Draw();

  SourceConfig config_{Picture::None, Standard::Ntsc};
  bool configured_ = false;
  bool drawn_ = false;
  TestPatternGenerator generator_;
  Raster raster_;
  std::uint64_t rendered_ = ~std::uint64_t{0};
  std::unique_ptr<FilePlayback> file_;
  std::string fileError_;
};

}  // namespace board
