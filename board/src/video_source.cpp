#include "board/video_source.h"

#include "board/file_source.h"

namespace board {

const char* NameOf(Input input) { return input == Input::Composite ? "composite" : "svideo"; }

VideoSource::VideoSource() = default;
VideoSource::~VideoSource() = default;

void VideoSource::Configure(const SourceConfig& config) {
  config_ = config;
  const StandardTiming& t = TimingOf(config.standard);
  int height = 2 * t.activeLinesPerField;
  generator_.Configure(config.picture, t.activeWidth, height);
  raster_.Resize(t.activeWidth, height);
  raster_.CopyFrom(generator_.Background(), 0, 0, t.activeWidth, height);
  rendered_ = ~std::uint64_t{0};
  file_.reset();
  fileError_.clear();
  if (config.picture == Picture::File) {
    file_ = std::make_unique<FileSource>();
    if (!file_->Start(config.file, config.standard, fileError_)) file_.reset();
  }
}

bool VideoSource::HasSignalAt(std::uint64_t micros) const {
  if (config_.picture == Picture::File) return file_ != nullptr && file_->SignalAt(micros);
  return config_.picture != Picture::None;
}

const Raster& VideoSource::Frame(std::uint64_t n) {
  if (n == rendered_) return raster_;
  if (file_) {
    // The file's thread writes whole fields: every line may have changed.
    file_->LoadFrame(n, raster_);
    raster_.MarkChanged(0, raster_.Height() + 1);
  } else {
    FrameStamp stamp;
    stamp.frame = n;
    stamp.fieldMicros[0] = FieldStartMicros(config_.standard, n, 0);
    stamp.fieldMicros[1] = FieldStartMicros(config_.standard, n, 1);
    generator_.Render(raster_, stamp);
  }
  rendered_ = n;
  return raster_;
}

PlaybackReport VideoSource::Playback(std::uint64_t micros) const {
  if (config_.picture != Picture::File) return {};
  if (!file_) {
    PlaybackReport report;
    report.file = true;
    report.signalLost = true;
    report.error = fileError_;
    return report;
  }
  return file_->Report(micros);
}

}  // namespace board
