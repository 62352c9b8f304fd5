// A video source on one of the board's two inputs: a standard, a picture, and the raster of the
// frame that is on the wire at a given time.
#pragma once

#include <cstdint>

#include "board/test_pattern.h"
#include "board/video_standard.h"

namespace board {

enum class Input { Composite, SVideo };
constexpr int kInputCount = 2;
const char* NameOf(Input input);  // "composite", "svideo"

struct SourceConfig {
  Picture picture = Picture::Bars;
  Standard standard = Standard::Ntsc;
  bool operator==(const SourceConfig&) const = default;
};

class VideoSource {
 public:
  // Allocates the rasters for the picture.
  void Configure(const SourceConfig& config);
  const SourceConfig& Config() const { return config_; }
  bool HasSignal() const { return config_.picture != Picture::None; }
  Standard SignalStandard() const { return config_.standard; }
  const StandardTiming& Timing() const { return TimingOf(config_.standard); }

  // The raster carrying frame `n` (both fields); drawn on first use. No allocation.
  const Raster& Frame(std::uint64_t n);
  const TestPatternGenerator& Generator() const { return generator_; }

 private:
  SourceConfig config_{Picture::None, Standard::Ntsc};
  TestPatternGenerator generator_;
  Raster raster_;
  std::uint64_t rendered_ = ~std::uint64_t{0};
};

}  // namespace board
