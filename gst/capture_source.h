// The driver's side of the GStreamer source: the platform set up and the driver loaded as the
// tool's capture verbs do (client::CaptureSession), a stream of the driver's frames, and the frames
// handed back by the driver's callback taken one at a time by the streaming thread.
//
// The platform is one per process (one driver module, one board, one clock, one registry store),
// so one capture source at a time runs in a process; a second one is refused while the first is
// open. The streaming thread takes the frames; the application's thread may change the Video
// Source dialog's controls meanwhile, and the two take turns in the driver.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "client/capture_session.h"
#include "client/source_controls.h"
#include "client/stream_handback.h"
#include "host/expected.h"

namespace orvcap_gst {

struct SourceSettings {
  client::GlobalOptions global;    // registry, driver, board file, source and fault words, trace
  client::CaptureOptions capture;  // the Video Source and Video Format settings, and fast
};

// A frame taken from the stream, valid until its buffer goes back to the driver.
struct TakenFrame {
  std::span<const std::uint8_t> dib;  // bottom-up RGB555 rows, each padded to 4 bytes
  DWORD timeCaptured = 0;             // dwTimeCaptured: stream time in milliseconds
  std::uint64_t takenMicros = 0;      // the stream time when the frame was taken, in microseconds
  // The stream times (microseconds) of the frame events the driver skipped for want of a buffer
  // since the frame before was taken.
  std::span<const std::uint64_t> skipMicros;
};

class CaptureSource {
 public:
  CaptureSource() = default;
  ~CaptureSource();
  CaptureSource(const CaptureSource&) = delete;
  CaptureSource& operator=(const CaptureSource&) = delete;

  // Claims the process's platform, starts the trace, sets up registry, board and clock, loads
  // the driver with both channels open and applies the settings.
  host::Status Open(const SourceSettings& settings);
  // What the set-up had to say besides errors (the tool's notes), taken once.
  std::string TakeNotes();
  // The driver's capture format.
  const BITMAPINFOHEADER& Format() const { return session_.Format(); }
  bool Fast() const { return session_.Fast(); }
  // Sets the capture size through DVM_FORMAT; a running stream is ended first.
  host::Status SetSize(int width, int height);
  // Queues `buffers` frame buffers of the format and starts a stream of one frame every `period`
  // microseconds.
  host::Status StartStream(DWORD period, int buffers);
  bool Streaming() const { return stream_ != nullptr; }

  enum class Taken { Frame, Interrupted };
  // Waits for the next filled frame (under the virtual clock, moves the clock to each next frame
  // event until one comes), calls `use` with it (a const TakenFrame&) and queues its buffer to the
  // driver again. Nothing is allocated per frame once the stream has run a few frames.
  template <class Use>
  host::Expected<Taken> NextFrame(Use&& use) {
    host::Expected<Taken> taken = TakeNextFrame();
    if (!taken || *taken != Taken::Frame) return taken;
    use(static_cast<const TakenFrame&>(frame_));
    if (host::Status given = GiveBackFrame(); !given) return given.error();
    return Taken::Frame;
  }
  // Ends a wait in NextFrame and makes it give Interrupted until ClearInterrupt.
  void Interrupt();
  void ClearInterrupt();
  // One line when the decoder finds no signal or does not lock to it, empty otherwise.
  std::string SignalWarning();

  // The Video Source dialog's settings as the driver holds them: read from the dialog the first
  // time they are asked for and after each change, kept in between.
  host::Expected<client::SourceControls> Controls();
  // Changes one of them through the dialog, also while the stream runs (the next frames the driver
  // fills show it); the driver keeps it as its setting. An error when the dialog did not take it.
  host::Status ChangeControl(client::SourceControl control, int value);
  // After Close: what the driver's close stored as its settings, as a person reads it; empty
  // when it stored nothing new or the store was put back.
  std::string SavedSettings() const { return client::DescribeChanges(session_.SavedChanges()); }

  // Ends the stream as a client ends it (stop, reset, fini), frees the buffers.
  void StopStream();
  // Fails once the trace's file has refused a line since the source opened (a full disk): the
  // reason, told once. Cheap enough to ask once a frame.
  host::Status CheckTrace();
  // The stream ended and the driver closed, saving its settings; fails with the reason when
  // settings were lost. The platform is given back when the source is destroyed.
  host::Status Close();
  // The trace stopped and put in the place of its file; fails with the reason when it could not be
  // written whole or put in place, unless CheckTrace told it already.
  host::Status StopTrace();

 private:
  // The process's platform, held by one capture source at a time.
  class PlatformClaim {
   public:
    PlatformClaim() = default;
    ~PlatformClaim();
    PlatformClaim(const PlatformClaim&) = delete;
    PlatformClaim& operator=(const PlatformClaim&) = delete;
    bool Take();

   private:
    bool held_ = false;
  };

  // StopStream with driverLock_ held.
  void EndStreamHeld();
  // Waits until a buffer the driver handed back is pending (Frame), or the wait is interrupted.
  host::Expected<Taken> TakeFilled();
  // Takes the next filled frame into frame_, queueing the buffers the driver handed back empty to
  // it again.
  host::Expected<Taken> TakeNextFrame();
  // Queues the buffer of frame_ to the driver again.
  host::Status GiveBackFrame();
  void NoteSkip();
  // The skips noted since the last call, on the stream clock, into takenSkips_.
  void TakeSkips();
  // The stream time now: the platform clock since the stream started, which the stream clock runs on.
  std::uint64_t StreamMicros() const;

  PlatformClaim claim_;  // first, so that it is given back after everything else is gone
  // Held while the source is in the driver, so that a control changed from the application's
  // thread waits for the streaming thread's call, and the other way round; never while waiting
  // for a frame.
  std::mutex driverLock_;
  std::optional<client::SourceControls> controls_;  // as the dialog showed them last
  bool tracing_ = false;
  bool traceFailureTold_ = false;
  std::ostringstream out_, err_;
  client::Context context_{client::GlobalOptions{}, out_, err_};
  client::CaptureSession session_;
  std::vector<std::unique_ptr<vfw::FrameBuffer>> buffers_;
  std::unique_ptr<client::Handback> handback_;  // one per stream: a closed one takes nothing more
  std::unique_ptr<vfw::Stream> stream_;
  // The buffers taken from the handback, the ones before `nextPending_` given out already.
  std::vector<vfw::FrameBuffer*> pending_;
  std::size_t nextPending_ = 0;
  vfw::FrameBuffer* current_ = nullptr;  // the buffer of frame_, until it goes back to the driver
  TakenFrame frame_;
  std::atomic<bool> interrupted_{false};
  // When the driver reported each skip (MM_DRVM_ERROR) since the last frame taken, on the platform
  // clock; past kMaxKeptSkips only counted. Both lists keep room for kMaxKeptSkips, so that the
  // driver's callback never allocates.
  std::mutex skipsLock_;
  std::vector<std::uint64_t> skipMicros_;
  std::size_t skipsUnplaced_ = 0;
  std::vector<std::uint64_t> takenSkips_;  // the skips of frame_, on the stream clock
  DWORD period_ = 0;
  std::uint64_t startMicros_ = 0;  // the platform clock at DVM_STREAM_START
  std::uint64_t lastFrameMicros_ = 0;
};

}  // namespace orvcap_gst
