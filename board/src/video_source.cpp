#include "board/video_source.h"

namespace board {

const char* NameOf(Input input) { return input == Input::Composite ? "composite" : "svideo"; }

void VideoSource::Configure(const SourceConfig& config) {
  config_ = config;
  const StandardTiming& t = TimingOf(config.standard);
  int height = 2 * t.activeLinesPerField;
  generator_.Configure(config.picture, t.activeWidth, height);
  raster_.Resize(t.activeWidth, height);
  raster_.CopyFrom(generator_.Background(), 0, 0, t.activeWidth, height);
  rendered_ = ~std::uint64_t{0};
}

const Raster& VideoSource::Frame(std::uint64_t n) {
  if (n != rendered_) {
    FrameStamp stamp;
    stamp.frame = n;
    stamp.fieldMicros[0] = FieldStartMicros(config_.standard, n, 0);
    stamp.fieldMicros[1] = FieldStartMicros(config_.standard, n, 1);
    generator_.Render(raster_, stamp);
    rendered_ = n;
  }
  return raster_;
}

}  // namespace board
