/*
 * Turns a source configuration into numbered frames in one shared raster, from a generated picture
 * or a playing file. Configure comes first and only marks the raster stale; the first Frame after
 * it draws the background, then renders. Signal and playback queries go by time in microseconds
 * and leave the raster alone.
 */
#include "board/video_source.h"

#include "board/file_player_module.h"
#include "win16/host/host_module.h"

namespace board {
namespace {

// The source's file playing, or why it does not play.
host::Expected<std::unique_ptr<FilePlayback>> PlayFile(const SourceConfig& config) {
  std::string error;
  FilePlayer* player = win16::LoadHostModuleObject<FilePlayer>(error);
  if (player == nullptr) return host::Error{error};
  return player->Play(config.file, config.standard, kThreadsForTheRun);
}

}  // namespace

const char* NameOf(Input input) { return input == Input::Composite ? "composite" : "svideo"; }

VideoSource::VideoSource() = default;
VideoSource::~VideoSource() = default;

void VideoSource::Configure(const SourceConfig& config) {
  config_ = config;
  configured_ = true;
  drawn_ = false;
  // No ordinary frame number equals this all-ones value, so the next Frame renders even if it asks
  // for the same number as before.
  rendered_ = ~std::uint64_t{0};
  file_.reset();
  fileError_.clear();
  if (config.picture == Picture::File) {
    auto playing = PlayFile(config);
    if (playing) {
      file_ = std::move(*playing);
    } else {
      fileError_ = playing.error().Message();
    }
  }
}

bool VideoSource::HasSignalAt(std::uint64_t micros) const {
  // A file that failed to start leaves file_ null and so counts as no signal.
  if (config_.picture == Picture::File) return file_ != nullptr && file_->SignalAt(micros);
  return config_.picture != Picture::None;
}

void VideoSource::Draw() {
  const StandardTiming& t = TimingOf(config_.standard);
  // Both fields share the raster: PAL gives 2 * 288 = 576 rows, NTSC 2 * 240 = 480.
  int height = 2 * t.activeLinesPerField;
  generator_.Configure(config_.picture, t.activeWidth, height);
  generator_.DrawBackground(raster_);
  drawn_ = true;
}

// The reference is to the shared raster, so asking for another frame overwrites it.
const Raster& VideoSource::Frame(std::uint64_t n) {
  if (!drawn_) Draw();
  if (n == rendered_) return raster_;
  if (file_) {
    file_->LoadFrame(n, raster_);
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
