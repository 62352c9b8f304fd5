// A video file or still image as the signal on one of the board's inputs, played as a deck puts
// it on the wire.
//
// Timing: field k of the signal, counted from the source's start (the first frame the board
// takes from it), carries the file's picture whose presentation time, measured from the file's
// first picture, is the latest at or before k field periods. The comparison is exact, in the
// file's time base against the standard's field period, so nothing drifts however long it plays.
// A file with a single picture holds it on the wire for ever; any other file ends after its last
// picture's duration, where the signal is lost, or with `loop` starts again from its first
// picture without a gap.
//
// A thread decodes ahead of the board into a ring of fields, converted to the board's raster
// (picture_converter.h). Under the virtual clock the board waits for the field it needs, so the
// same file always gives the same fields; under the real clock it never waits: a field the
// thread has not reached yet leaves the previous one in place, which is counted, and a field is
// only ever the picture due at its time. A thread that falls behind the wire (a file heavier to
// decode than real time) goes on at the first frame it can still make before the board takes it,
// by what its last frame took to make, and makes both its fields; the pictures it passes over are
// not converted, nor, where every picture is a key frame, decoded. The wire then shows fewer of
// the file's pictures, each at its time, instead of none.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/field_ring.h"
#include "board/file_player_module.h"
#include "board/file_word.h"
#include "board/media/media_input.h"
#include "board/media/picture_converter.h"
#include "board/video_standard.h"
#include "host/expected.h"

namespace board {

class FileSource final : public FilePlayback {
 public:
  // Fields decoded ahead: two frames for the board's capture, two for the thread's lead.
  static constexpr int kRingFields = 8;

  FileSource() = default;
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // Opens the file for `standard` and starts decoding ahead, with `threads` decoder threads, or
  // with kThreadsForTheRun on those the run needs (file_player_module.h). An error with the
  // library's reason.
  host::Status Start(const FileInput& file, Standard standard, int threads = kThreadsForTheRun);
  void LoadFrame(std::uint64_t frame, Raster& raster) override;
  bool SignalAt(std::uint64_t micros) override;
  PlaybackReport Report(std::uint64_t micros) override;

 private:
  void Decode();
  std::uint64_t LowestWantedField() const;
  std::uint64_t WireField(std::uint64_t micros) const;
  bool Due(std::int64_t time, std::uint64_t field) const;
  // Makes the current picture the one due at `field`; false when the file has ended by then.
  bool AdvanceTo(std::uint64_t field);
  // The latest picture timestamp (of this pass) due at `field`, or MediaInput::kNoPassOver.
  std::int64_t LastPtsDueAt(std::uint64_t field) const;
  // The first field at which the pass's last picture has ended.
  std::uint64_t FirstFieldAfterPass() const;
  bool FetchNext();
  // The decoder threads the run wants now (kThreadsForTheRun): 1, or 0 for the library's choice.
  int ThreadsForTheRun(std::uint64_t field, std::uint64_t costFields) const;
  // The decoder on `threads` threads, from the picture after the last one fetched.
  void Rethread(int threads);
  bool StartPass();
  void Stage(std::uint64_t field);
  // Whether the lines of parity `parity` of `raster` still hold `content` as this source wrote it
  // there (their stamps unchanged since), so that loading it again would write the same samples.
  bool RasterHolds(const Raster& raster, int parity, std::uint64_t content) const;
  // Records that the lines of parity `parity` of `raster` now hold `content`.
  void Loaded(const Raster& raster, int parity, std::uint64_t content);

  // Set by Start, then the decoding thread's own.
  FileInput file_;
  Standard standard_ = Standard::Pal;
  AVRational fieldPeriod_{1, 1};
  AVRational timeBase_{1, 1};
  MediaInput input_;
  PictureConverter converter_;
  // The ring's pictures holding what was converted last of each parity (the previous picture
  // stays where one cannot be converted), what each picture holds, and the placement each was
  // converted with.
  int staged_[2] = {0, 0};
  std::vector<std::uint64_t> pictureContent_;
  std::vector<Placement> placed_;
  AVFrame* current_ = nullptr;
  AVFrame* next_ = nullptr;
  bool haveNext_ = false;
  // Picture times in the time base, from the source's start.
  std::int64_t nextTime_ = 0, passStart_ = 0, passEnd_ = 0, passFirstPts_ = 0, lastPts_ = 0, lastDuration_ = 0;
  std::int64_t defaultDuration_ = 1;
  std::uint64_t passPictures_ = 0, passes_ = 0;
  bool forTheRun_ = false;                      // the decoder's threads chosen for the run
  bool lastPtsKnown_ = false;                   // the last picture fetched had a timestamp of its own (lastPts_)
  std::optional<std::int64_t> fetchedThrough_;  // after Rethread: the pictures up to this one come again
  bool still_ = false;
  std::uint64_t currentId_ = 0, stagedId_[2] = {0, 0};
  std::uint64_t unconverted_ = 0;

  // Shared with the board, under mutex_.
  std::mutex mutex_;
  std::condition_variable room_, ready_;
  FieldRing ring_;
  std::uint64_t produced_ = 0;  // fields the thread has passed
  std::uint64_t cursor_ = 0;    // the lowest field the board may still ask for
  bool ended_ = false;
  std::uint64_t endField_ = 0;
  bool stop_ = false;
  std::optional<std::uint64_t> origin_;  // the board frame at which the source started
  std::uint64_t repeated_ = 0, damaged_ = 0;
  // What the board's raster holds of each parity as this source last wrote it: the content (a
  // ring field's, or black) and the stamps its lines got.
  std::uint64_t blackContent_ = 0, loadedContent_[2] = {0, 0};
  std::vector<std::uint64_t> loadedStamps_;
  std::thread thread_;
};

// Opens the file and decodes its first picture: its facts, or the reason it does not play.
host::Expected<FileFacts> ProbeFile(const std::string& path);

}  // namespace board
