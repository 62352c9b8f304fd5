#include "board/media/file_source.h"

#include <algorithm>
#include <chrono>
#include <limits>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
}

#include "board/content_stamp.h"
#include "win16/mmsystem/clock.h"

namespace board {
namespace {

constexpr AVRational kPalField{1, 50}, kNtscField{1001, 60000};
// Under the real clock the thread keeps the fields from this many before the one on the wire:
// a capture takes the latest complete frame, two or three fields back.
constexpr std::uint64_t kRealTimeLagFields = 4;
// Fields the board waits for at the start, so that the first capture finds its frame.
constexpr std::uint64_t kPrimedFields = 2;

bool VirtualClock() { return win16::GetClockMode() == win16::ClockMode::Virtual; }

std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t SaturatingSub(std::int64_t a, std::int64_t b) {
  std::int64_t difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// A file whose first picture does not decode: a picture too large, or with the library's reason
// when it gave one.
host::Error NoPicture(const MediaInput& input) {
  if (std::string refused = input.RefusedPicture(); !refused.empty()) return host::Error{refused};
  return host::Error{"no picture decodes" +
                     (input.LastError().empty() ? std::string() : " (" + input.LastError() + ")")};
}

}  // namespace

host::Expected<FileFacts> ProbeFile(const std::string& path) {
  MediaInput input;
  if (host::Status opened = input.Open(path, 1); !opened) return opened.error();
  AVFrame* frame = av_frame_alloc();
  bool decoded = frame != nullptr && input.Next(frame);
  av_frame_free(&frame);
  if (!decoded) return NoPicture(input);
  const AVRational rate = input.FrameRate();
  FileFacts facts;
  facts.rate = {rate.num, rate.den};
  facts.width = input.Width();
  facts.height = input.Height();
  return facts;
}

FileSource::~FileSource() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  room_.notify_all();
  ready_.notify_all();
  if (thread_.joinable()) thread_.join();
  av_frame_free(&current_);
  av_frame_free(&next_);
}

host::Status FileSource::Start(const FileInput& file, Standard standard, int threads) {
  file_ = file;
  standard_ = standard;
  fieldPeriod_ = standard == Standard::Pal ? kPalField : kNtscField;
  forTheRun_ = threads == kThreadsForTheRun;
  if (host::Status opened = input_.Open(file.path, forTheRun_ ? 1 : threads); !opened) return opened;
  timeBase_ = input_.TimeBase();
  AVRational rate = input_.FrameRate();
  defaultDuration_ =
      std::max<std::int64_t>(1, av_rescale_q(1, rate.num > 0 ? av_inv_q(rate) : fieldPeriod_, timeBase_));
  current_ = av_frame_alloc();
  next_ = av_frame_alloc();
  if (current_ == nullptr || next_ == nullptr) return host::Error{MediaErrorText(AVERROR(ENOMEM))};
  if (!FetchNext()) return NoPicture(input_);
  std::swap(current_, next_);
  haveNext_ = false;
  currentId_ = 1;
  const StandardTiming& t = TimingOf(standard);
  ring_.Configure(kRingFields, t.activeWidth, 2 * t.activeLinesPerField);
  pictureContent_.assign(kRingFields + FieldRing::kSparePictures, kNoStamp);
  pictureContent_[0] = NewContentStamp();  // black, until the first picture is converted
  placed_.assign(pictureContent_.size(), Placement{});
  blackContent_ = NewContentStamp();
  loadedStamps_.assign(2 * static_cast<std::size_t>(t.activeLinesPerField), kNoStamp);
  thread_ = std::thread(&FileSource::Decode, this);
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return produced_ >= kPrimedFields || ended_; });
  return {};
}

std::uint64_t FileSource::WireField(std::uint64_t micros) const {
  if (!origin_) return 0;
  std::uint64_t frame = FrameAt(standard_, micros);
  if (frame < *origin_) return 0;
  return 2 * (frame - *origin_) + (FieldStartMicros(standard_, frame, 1) <= micros ? 1 : 0);
}

std::uint64_t FileSource::LowestWantedField() const {
  std::uint64_t lowest = cursor_;
  if (!VirtualClock() && origin_) {
    std::uint64_t wire = WireField(win16::ClockMicros());
    if (wire > kRealTimeLagFields) lowest = std::max(lowest, wire - kRealTimeLagFields);
  }
  return lowest;
}

bool FileSource::Due(std::int64_t time, std::uint64_t field) const {
  auto k = static_cast<std::int64_t>(std::min<std::uint64_t>(field, std::numeric_limits<std::int64_t>::max()));
  return av_compare_ts(time, timeBase_, k, fieldPeriod_) <= 0;
}

bool FileSource::FetchNext() {
  for (;;) {
    if (!input_.Next(next_)) return false;
    if (!fetchedThrough_) break;
    const std::int64_t again = next_->best_effort_timestamp;
    if (again != AV_NOPTS_VALUE && again > *fetchedThrough_) {
      fetchedThrough_.reset();
      break;
    }
  }
  lastPtsKnown_ = next_->best_effort_timestamp != AV_NOPTS_VALUE;
  std::int64_t pts = next_->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = passPictures_ == 0 ? 0 : SaturatingAdd(lastPts_, lastDuration_);
  if (passPictures_ == 0) passFirstPts_ = pts;
  std::int64_t duration = next_->pkt_duration > 0 ? next_->pkt_duration : defaultDuration_;
  nextTime_ = SaturatingAdd(SaturatingSub(pts, passFirstPts_), passStart_);
  passEnd_ = std::max(passEnd_, SaturatingAdd(nextTime_, duration));
  lastPts_ = pts;
  lastDuration_ = duration;
  ++passPictures_;
  haveNext_ = true;
  return true;
}

int FileSource::ThreadsForTheRun(std::uint64_t field, std::uint64_t costFields) const {
  const int now = input_.Threads();
  // A frame that took the one thread longer than a frame period to make: in real time it cannot
  // keep up.
  const bool slow = costFields > 2;
  // Before the board takes its first frame the clock's mode is not known yet (a fast run turns to
  // the virtual clock after its sources start): a file one thread cannot make in real time is
  // decoded ahead on more threads, and on the virtual clock goes back to one.
  if (!origin_) return slow ? 0 : now;
  if (VirtualClock()) return 1;
  // Under the real clock once one thread is too few: a slow frame, a field the board found
  // missing, fields the thread had to pass over because it could not make them in time.
  return now == 0 || slow || repeated_ > 0 || field > produced_ + 1 ? 0 : 1;
}

void FileSource::Rethread(int threads) {
  // Without the last picture's own timestamp there is no telling where the file is to go on: the
  // decoder stays as it is, for good.
  if (passPictures_ == 0 || !lastPtsKnown_) {
    forTheRun_ = false;
    return;
  }
  if (input_.Redecode(threads, lastPts_).ok()) {
    fetchedThrough_ = lastPts_;
  } else {
    forTheRun_ = false;
  }
}

bool FileSource::StartPass() {
  // A pass that took no time would loop on the spot. A file that cannot go back to its start ends
  // as one that does not loop ends.
  if (passEnd_ <= passStart_ || !input_.Rewind().ok()) return false;
  passStart_ = passEnd_;
  passPictures_ = 0;
  ++passes_;
  return FetchNext();
}

std::int64_t FileSource::LastPtsDueAt(std::uint64_t field) const {
  if (passPictures_ == 0) return MediaInput::kNoPassOver;  // the pass's first timestamp is not known yet
  auto k = static_cast<std::int64_t>(std::min<std::uint64_t>(field, std::numeric_limits<std::int64_t>::max()));
  std::int64_t due = av_rescale_q_rnd(k, fieldPeriod_, timeBase_, AV_ROUND_DOWN);
  return SaturatingAdd(SaturatingSub(due, passStart_), passFirstPts_);
}

std::uint64_t FileSource::FirstFieldAfterPass() const {
  std::int64_t end = av_rescale_q_rnd(passEnd_, timeBase_, fieldPeriod_, AV_ROUND_UP);
  return static_cast<std::uint64_t>(std::max<std::int64_t>(end, 0));
}

bool FileSource::AdvanceTo(std::uint64_t field) {
  for (;;) {
    input_.PassOver(LastPtsDueAt(field));
    if (!haveNext_ && !FetchNext()) {
      if (passes_ == 0 && passPictures_ == 1 && input_.PassedOver() == 0) still_ = true;
      if (still_ || !Due(passEnd_, field)) return true;  // the last picture lasts its duration
      if (!file_.loop || !StartPass()) return false;
      continue;
    }
    if (!Due(nextTime_, field)) return true;
    std::swap(current_, next_);
    haveNext_ = false;
    ++currentId_;
  }
}

void FileSource::Stage(std::uint64_t field) {
  int parity = static_cast<int>(field % 2);
  if (stagedId_[parity] == currentId_) return;
  // Into a picture the board cannot be loading: none of the ring's fields names it.
  const int picture = ring_.FreePicture(staged_[0], staged_[1]);
  const auto index = static_cast<std::size_t>(picture);
  converter_.ConvertingInto(placed_[index]);
  // A conversion may change any line of the picture, whatever it reports.
  pictureContent_[index] = NewContentStamp();
  unsigned wrote = converter_.Convert(*current_, parity, file_.fit, ring_.Picture(picture));
  placed_[index] = converter_.LastPlacement();
  if (wrote == 0) {
    ++unconverted_;
    stagedId_[parity] = currentId_;  // the previous picture stays; this one is not tried again
    return;
  }
  for (int p = 0; p < 2; ++p) {
    if ((wrote & (1u << p)) == 0) continue;
    stagedId_[p] = currentId_;
    staged_[p] = picture;
  }
}

void FileSource::Decode() {
  std::uint64_t field = 0;
  // What making the last frame's two fields took, in whole field periods, from when the work on
  // its first field began.
  std::uint64_t costFields = 0;
  auto frameBegun = std::chrono::steady_clock::now();
  bool frameBegan = false;
  const auto fieldMicros = static_cast<std::int64_t>(FieldStartMicros(standard_, 0, 1));
  std::unique_lock lock(mutex_);
  for (;;) {
    int threads = input_.Threads();
    for (;;) {
      if (stop_) return;
      std::uint64_t lowest = LowestWantedField();
      field = std::max(field, lowest);
      // Under the real clock a frame ready only after the board has taken it would never be
      // shown: the thread goes on at the first frame it can still make in time, by what the last
      // one took, and makes both its fields.
      if (!VirtualClock() && origin_ && field % 2 == 0) {
        std::uint64_t inTime = WireField(win16::ClockMicros()) + costFields;
        field = std::max(field, inTime + inTime % 2);
      }
      if (forTheRun_) threads = ThreadsForTheRun(field, costFields);
      if (ring_.Replaceable(field, lowest)) break;
      if (VirtualClock()) {
        room_.wait(lock);
      } else {
        room_.wait_for(lock, std::chrono::microseconds(fieldMicros));
      }
    }
    lock.unlock();
    if (field % 2 == 0 || !frameBegan) {
      frameBegun = std::chrono::steady_clock::now();
      frameBegan = true;
    }
    if (threads != input_.Threads()) Rethread(threads);
    bool onWire = AdvanceTo(field);
    if (onWire) Stage(field);
    // A frame's first field alone already tells that the frame costs at least that much.
    const auto took =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - frameBegun).count();
    const auto tookFields = static_cast<std::uint64_t>((took + fieldMicros - 1) / fieldMicros);
    costFields = field % 2 == 1 ? tookFields : std::max(costFields, tookFields);
    if (field % 2 == 1) frameBegan = false;
    lock.lock();
    damaged_ = input_.Damaged() + unconverted_;
    if (!onWire) {
      // The signal ends where the last picture does, however far past it the thread had come.
      ended_ = true;
      endField_ = std::min(field, FirstFieldAfterPass());
      ready_.notify_all();
      return;
    }
    const int parity = static_cast<int>(field % 2);
    ring_.Store(field, staged_[parity], pictureContent_[static_cast<std::size_t>(staged_[parity])]);
    produced_ = field + 1;
    ready_.notify_all();
    ++field;
  }
}

void FileSource::LoadFrame(std::uint64_t frame, Raster& raster) {
  std::unique_lock lock(mutex_);
  if (!origin_) origin_ = frame;
  std::uint64_t first = 2 * (frame >= *origin_ ? frame - *origin_ : 0);
  cursor_ = std::max(cursor_, first);
  room_.notify_all();
  for (std::uint64_t field = first; field < first + 2; ++field) {
    if (VirtualClock()) {
      ready_.wait(lock, [&] { return ring_.Holds(field) || produced_ > field || ended_ || stop_; });
    }
    int parity = static_cast<int>(field % 2);
    if (ring_.Holds(field)) {
      std::uint64_t content = ring_.Content(field);
      if (RasterHolds(raster, parity, content)) continue;
      ring_.Load(field, raster);
      Loaded(raster, parity, content);
    } else if (ended_ && field >= endField_) {
      if (RasterHolds(raster, parity, blackContent_)) continue;
      BlackField(raster, parity);
      Loaded(raster, parity, blackContent_);
    } else {
      ++repeated_;
    }
  }
}

bool FileSource::RasterHolds(const Raster& raster, int parity, std::uint64_t content) const {
  if (content != loadedContent_[parity] || static_cast<std::size_t>(raster.Height()) != loadedStamps_.size()) {
    return false;
  }
  for (int line = parity; line < raster.Height(); line += 2) {
    if (raster.LineStamp(line) != loadedStamps_[static_cast<std::size_t>(line)]) return false;
  }
  return true;
}

void FileSource::Loaded(const Raster& raster, int parity, std::uint64_t content) {
  bool fits = static_cast<std::size_t>(raster.Height()) == loadedStamps_.size();
  loadedContent_[parity] = fits ? content : kNoStamp;
  if (!fits) return;
  for (int line = parity; line < raster.Height(); line += 2) {
    loadedStamps_[static_cast<std::size_t>(line)] = raster.LineStamp(line);
  }
}

bool FileSource::SignalAt(std::uint64_t micros) {
  std::unique_lock lock(mutex_);
  if (!origin_) return true;  // not started: the tape stands at its first picture
  std::uint64_t field = WireField(micros);
  if (VirtualClock()) {
    // Every capture from now on takes a frame from at most three fields back, so the thread may
    // pass over what lies before that to find out whether this field is still on the wire.
    constexpr std::uint64_t kBack = 3;
    cursor_ = std::max(cursor_, field > kBack ? field - kBack : 0);
    room_.notify_all();
    ready_.wait(lock, [&] { return produced_ > field || ended_ || stop_; });
  }
  return !(ended_ && field >= endField_);
}

PlaybackReport FileSource::Report(std::uint64_t micros) {
  PlaybackReport report;
  report.file = true;
  report.signalLost = !SignalAt(micros);
  std::lock_guard lock(mutex_);
  report.repeated = repeated_;
  report.damaged = damaged_;
  return report;
}

}  // namespace board
