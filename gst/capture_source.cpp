/*
 * Runs one capture session for a pipeline element and hands out its frames one at a time. Open
 * claims the platform and starts the session, SetSize and StartStream prepare the stream, and then
 * TakeNextFrame and GiveBackFrame alternate: the driver fills buffers, the handback passes them
 * over, and each returns to the driver after use. driverLock_ keeps calls into the open driver
 * apart, while skipsLock_ guards only the skip notes the driver's callback leaves. Interrupt ends
 * a wait from another thread.
 */
#include "capture_source.h"

#include <algorithm>

#include "client/output_guard.h"
#include "client/source_controls.h"
#include "client/stream_client.h"
#include "win16/kernel/trace.h"
#include "win16/mmsystem/clock.h"

namespace orvcap_gst {
namespace {

// The longest single wait in TakeFilled before it looks again for an interruption or a stall.
constexpr std::chrono::milliseconds kWaitSlice{100};
// The skips kept with their times between two frames taken: a pipeline paused for minutes makes
// the driver skip every frame event meanwhile.
constexpr std::size_t kMaxKeptSkips = 4096;

// The one capture source of the process that holds the platform.
std::atomic<bool> platformClaimed{false};

}  // namespace

// Only the holder clears the flag, so destroying a source that was refused does not release the
// claim of the running one.
CaptureSource::PlatformClaim::~PlatformClaim() {
  if (held_) platformClaimed = false;
}

// The exchange tests and sets the flag in one step, so of two sources opening at once only one
// succeeds.
bool CaptureSource::PlatformClaim::Take() {
  bool expected = false;
  held_ = platformClaimed.compare_exchange_strong(expected, true);
  return held_;
}

CaptureSource::~CaptureSource() {
  // The element's stop has told what closing found; a source destroyed without one has no one to
  // tell.
  (void)Close();
  (void)StopTrace();
}

host::Status CaptureSource::Open(const SourceSettings& settings) {
  // The claim lasts until this object is destroyed; neither Close nor a failure further down gives
  // it up.
  if (!claim_.Take()) {
    return host::Error{
        "another orvcapsrc is running in this process; the platform holds one driver and one board per "
        "process, so run the second capture in a process of its own"};
  }
  context_.global = settings.global;
  if (!context_.global.trace.empty()) {
    if (host::Status own = client::RefuseTraceOfTheRun(context_, {}); !own) return own;
    if (std::string error; !win16::StartTraceFile(context_.global.trace, error)) return host::Error{error};
    tracing_ = true;
  }
  return session_.Start(context_, settings.capture);
}

std::string CaptureSource::TakeNotes() {
  std::string notes = err_.str();
  err_.str({});
  return notes;
}

// Any running stream ends first, because its buffers were sized for the old format. If the driver
// picks another size, say 320x240 when asked for 322x240, the call fails but the driver's size
// stays in force.
host::Status CaptureSource::SetSize(int width, int height) {
  std::lock_guard lock(driverLock_);
  EndStreamHeld();
  client::FormatOptions format;
  format.size = {width, height};
  if (host::Status applied = session_.ApplyFormat(format); !applied) return applied;
  const BITMAPINFOHEADER& now = session_.Format();
  if (now.biWidth != width || now.biHeight != height) {
    return host::Error{"the driver set " + std::to_string(now.biWidth) + "x" + std::to_string(now.biHeight) +
                       " when asked for " + std::to_string(width) + "x" + std::to_string(height)};
  }
  return {};
}

host::Status CaptureSource::StartStream(DWORD period, int buffers) {
  std::lock_guard lock(driverLock_);
  EndStreamHeld();
  auto allocated = client::AllocateFrameBuffers(buffers, Format().biSizeImage, "buffers");
  if (!allocated) return allocated.error();
  buffers_ = std::move(*allocated);
  handback_ = std::make_unique<client::Handback>(buffers_.size());
  pending_.reserve(buffers_.size());
  // Both lists get the full capacity because TakeSkips swaps them; the callback's push_back then
  // never has to allocate.
  skipMicros_.reserve(kMaxKeptSkips);
  takenSkips_.reserve(kMaxKeptSkips);
  // Drops skips left from an earlier stream before the new one can note its own.
  TakeSkips();
  auto note = [this](const vfw::StreamEvent& event) {
    if (event.message == MM_DRVM_ERROR) NoteSkip();
  };
  if (host::Status queued =
          client::InitStreamWithBuffers(session_.VideoIn(), period, *handback_, buffers_, note, stream_);
      !queued) {
    // Setting up can fail after the stream was opened. It must then be ended before its buffers
    // are released.
    if (stream_) {
      EndStreamHeld();
    } else {
      buffers_.clear();
    }
    return queued;
  }
  // Taken before Start, so that times measured from it also cover whatever the driver reports
  // during the start.
  startMicros_ = win16::ClockMicros();
  if (auto started = stream_->Start(); !started) {
    EndStreamHeld();
    return host::Error{started.error().Message()};
  }
  period_ = period;
  lastFrameMicros_ = win16::ClockMicros();
  return {};
}

void CaptureSource::StopStream() {
  std::lock_guard lock(driverLock_);
  EndStreamHeld();
}

// The caller holds driverLock_. The stream ends before anything it uses goes: pending_ and
// current_ point into buffers_, and the stream reports to handback_. Without a stream this only
// clears what is left.
void CaptureSource::EndStreamHeld() {
  if (stream_) client::EndStream(stream_, *handback_);
  pending_.clear();
  nextPending_ = 0;
  current_ = nullptr;
  handback_.reset();
  buffers_.clear();
}

host::Expected<CaptureSource::Taken> CaptureSource::TakeFilled() {
  while (nextPending_ == pending_.size()) {
    if (interrupted_) return Taken::Interrupted;
    // In fast mode this thread brings about the next frame event itself, so the buffer is asked
    // for without waiting. The lock is released before the handback is asked.
    if (Fast()) {
      std::lock_guard lock(driverLock_);
      if (!client::DeliverNextFrameEvent()) return host::Error{"the capture engine gives no frame events"};
    }
    handback_->Take(pending_, Fast() ? std::chrono::milliseconds(0) : kWaitSlice);
    nextPending_ = 0;
    const std::uint64_t stall = client::StallMicros(period_);
    if (pending_.empty() && win16::ClockMicros() - lastFrameMicros_ > stall) {
      return host::Error{client::StallError(stall)};
    }
  }
  return Taken::Frame;
}

host::Expected<CaptureSource::Taken> CaptureSource::TakeNextFrame() {
  if (!stream_) return host::Error{"no stream is running"};
  for (;;) {
    host::Expected<Taken> filled = TakeFilled();
    // An interruption while the wait failed ends the wait as an interruption.
    if (!filled && interrupted_) return Taken::Interrupted;
    if (!filled || *filled == Taken::Interrupted) return filled;
    current_ = pending_[nextPending_++];
    const VIDEOHDR& header = current_->Header();
    // A buffer without bytes is no frame: it goes straight back to the driver and leaves
    // lastFrameMicros_ alone, so the time towards a stall keeps running.
    if (header.dwBytesUsed > 0) {
      lastFrameMicros_ = win16::ClockMicros();
      TakeSkips();
      frame_ = TakenFrame{current_->Frame(), header.dwTimeCaptured, StreamMicros(), takenSkips_};
      return Taken::Frame;
    }
    if (host::Status given = GiveBackFrame(); !given) return given.error();
  }
}

host::Status CaptureSource::GiveBackFrame() {
  vfw::FrameBuffer* buffer = current_;
  current_ = nullptr;
  // The frame is forgotten before its buffer goes back, since the driver may fill that memory
  // again at once.
  frame_ = TakenFrame{};
  std::lock_guard lock(driverLock_);
  if (auto added = stream_->AddBuffer(*buffer); !added) return host::Error{added.error().Message()};
  return {};
}

// Runs in the driver's callback: notes the time only, without entering the driver.
void CaptureSource::NoteSkip() {
  std::uint64_t now = win16::ClockMicros();
  // driverLock_ may already be held by the thread that entered the driver and so caused this
  // callback; taking it here could deadlock.
  std::lock_guard lock(skipsLock_);
  if (skipMicros_.size() < kMaxKeptSkips) {
    skipMicros_.push_back(now);
  } else {
    ++skipsUnplaced_;
  }
}

void CaptureSource::TakeSkips() {
  takenSkips_.clear();
  std::size_t unplaced = 0;
  {
    std::lock_guard lock(skipsLock_);
    takenSkips_.swap(skipMicros_);
    std::swap(unplaced, skipsUnplaced_);
  }
  // Clock times become stream times, never below 0: with a start at 5,000,000, a skip at 5,033,000
  // becomes 33,000. Skips beyond the kept 4096 have no time of their own and are all placed at the
  // present moment.
  for (std::uint64_t& at : takenSkips_) at = at > startMicros_ ? at - startMicros_ : 0;
  takenSkips_.insert(takenSkips_.end(), unplaced, StreamMicros());
}

std::uint64_t CaptureSource::StreamMicros() const {
  std::uint64_t now = win16::ClockMicros();
  return now > startMicros_ ? now - startMicros_ : 0;
}

void CaptureSource::Interrupt() {
  // The flag is set before the wake-up, so the woken thread finds it; it stays set until
  // ClearInterrupt.
  interrupted_ = true;
  if (handback_) handback_->Interrupt();
}

void CaptureSource::ClearInterrupt() { interrupted_ = false; }

host::Status CaptureSource::CheckTrace() {
  std::string error;
  // A trace failure is told once, here or in StopTrace, not in both.
  if (!tracing_ || traceFailureTold_ || !win16::TraceLostLines(error)) return {};
  traceFailureTold_ = true;
  return host::Error{error};
}

std::string CaptureSource::SignalWarning() {
  std::lock_guard lock(driverLock_);
  return session_.SignalWarning("standard=auto");
}

host::Expected<client::SourceControls> CaptureSource::Controls() {
  std::lock_guard lock(driverLock_);
  // The controls are read once and kept until ChangeControl; a failed read keeps nothing, so the
  // next call tries again.
  if (!controls_) {
    auto read = client::ReadSourceControls(session_.ExternalIn());
    if (!read) return read.error();
    controls_ = *read;
  }
  return *controls_;
}

host::Status CaptureSource::ChangeControl(client::SourceControl control, int value) {
  std::lock_guard lock(driverLock_);
  // Whatever the dialog took, what it shows now is read again when next asked for.
  controls_.reset();
  return client::ChangeSourceControl(session_.ExternalIn(), control, value);
}

host::Status CaptureSource::Close() {
  std::lock_guard lock(driverLock_);
  EndStreamHeld();
  return session_.Finish();
}

host::Status CaptureSource::StopTrace() {
  if (!tracing_) return {};
  std::string failure;
  const bool stopped = win16::StopTrace(&failure);
  const bool told = traceFailureTold_;
  tracing_ = false;
  traceFailureTold_ = false;
  if (!stopped && !told) return host::Error{failure};
  return {};
}

}  // namespace orvcap_gst
