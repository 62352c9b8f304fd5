#include "capture_source.h"

#include <algorithm>

#include "output_guard.h"
#include "stream_client.h"
#include "win16/clock.h"
#include "win16/trace.h"

namespace orvcap_gst {
namespace {

constexpr std::chrono::milliseconds kWaitSlice{100};
// The skips kept with their times between two frames taken: a pipeline paused for minutes makes
// the driver skip every frame event meanwhile.
constexpr std::size_t kMaxKeptSkips = 4096;

// The one capture source of the process that holds the platform.
std::atomic<bool> platformClaimed{false};

}  // namespace

CaptureSource::PlatformClaim::~PlatformClaim() {
  if (held_) platformClaimed = false;
}

bool CaptureSource::PlatformClaim::Take() {
  bool expected = false;
  held_ = platformClaimed.compare_exchange_strong(expected, true);
  return held_;
}

CaptureSource::~CaptureSource() {
  std::string ignored, ignoredTrace;
  Close(ignored, ignoredTrace);
}

bool CaptureSource::Open(const SourceSettings& settings, std::string& error) {
  if (!claim_.Take()) {
    error =
        "another orvcapsrc is running in this process; the platform holds one driver and one board per "
        "process, so run the second capture in a process of its own";
    return false;
  }
  context_.global = settings.global;
  if (!context_.global.trace.empty()) {
    if (host::Status own = tool::RefuseTraceOfTheRun(context_, {}); !own) {
      error = own.error().Message();
      return false;
    }
    if (!win16::StartTraceFile(context_.global.trace, error)) return false;
    tracing_ = true;
  }
  host::Status started = session_.Start(context_, settings.capture);
  if (!started) error = started.error().Message();
  return started.ok();
}

std::string CaptureSource::TakeNotes() {
  std::string notes = err_.str();
  err_.str({});
  return notes;
}

bool CaptureSource::SetSize(int width, int height, std::string& error) {
  StopStream();
  tool::FormatOptions format;
  format.size = {width, height};
  if (host::Status applied = session_.ApplyFormat(format); !applied) {
    error = applied.error().Message();
    return false;
  }
  const BITMAPINFOHEADER& now = session_.Format();
  if (now.biWidth != width || now.biHeight != height) {
    error = "the driver set " + std::to_string(now.biWidth) + "x" + std::to_string(now.biHeight) + " when asked for " +
            std::to_string(width) + "x" + std::to_string(height);
    return false;
  }
  return true;
}

bool CaptureSource::StartStream(DWORD period, int buffers, std::string& error) {
  StopStream();
  auto allocated = tool::AllocateFrameBuffers(buffers, Format().biSizeImage, "buffers");
  if (!allocated) {
    error = allocated.error().Message();
    return false;
  }
  buffers_ = std::move(*allocated);
  handback_ = std::make_unique<tool::Handback>(buffers_.size());
  pending_.reserve(buffers_.size());
  skipMicros_.reserve(kMaxKeptSkips);
  takenSkips_.reserve(kMaxKeptSkips);
  TakeSkips();
  tool::Handback* handback = handback_.get();
  auto stream = session_.VideoIn().InitStream(period, [this, handback](const vfw::StreamEvent& event) {
    if (event.message == MM_DRVM_DATA) handback->Filled(event.buffer);
    if (event.message == MM_DRVM_ERROR) NoteSkip();
  });
  if (!stream) {
    error = stream.error().Message();
    buffers_.clear();
    return false;
  }
  stream_ = std::move(*stream);
  for (auto& buffer : buffers_) {
    if (auto added = stream_->AddBuffer(*buffer); !added) {
      error = added.error().Message();
      StopStream();
      return false;
    }
  }
  startMicros_ = win16::ClockMicros();
  if (auto started = stream_->Start(); !started) {
    error = started.error().Message();
    StopStream();
    return false;
  }
  period_ = period;
  lastFrameMicros_ = win16::ClockMicros();
  return true;
}

void CaptureSource::StopStream() {
  if (stream_) tool::EndStream(stream_, *handback_);
  pending_.clear();
  nextPending_ = 0;
  current_ = nullptr;
  handback_.reset();
  buffers_.clear();
}

bool CaptureSource::TakeFilled(std::string& error) {
  while (nextPending_ == pending_.size()) {
    if (interrupted_) return false;
    if (Fast() && !tool::DeliverNextFrameEvent()) {
      error = "the capture engine gives no frame events";
      return false;
    }
    handback_->Take(pending_, Fast() ? std::chrono::milliseconds(0) : kWaitSlice);
    nextPending_ = 0;
    const std::uint64_t stall = tool::StallMicros(period_);
    if (pending_.empty() && win16::ClockMicros() - lastFrameMicros_ > stall) {
      error = tool::StallError(stall);
      return false;
    }
  }
  return true;
}

CaptureSource::Taken CaptureSource::TakeNextFrame(std::string& error) {
  if (!stream_) {
    error = "no stream is running";
    return Taken::Failed;
  }
  for (;;) {
    if (!TakeFilled(error)) return interrupted_ ? Taken::Interrupted : Taken::Failed;
    current_ = pending_[nextPending_++];
    const VIDEOHDR& header = current_->Header();
    if (header.dwBytesUsed > 0) {
      lastFrameMicros_ = win16::ClockMicros();
      TakeSkips();
      frame_ = TakenFrame{current_->Frame(), header.dwTimeCaptured, StreamMicros(), takenSkips_};
      return Taken::Frame;
    }
    if (!GiveBackFrame(error)) return Taken::Failed;
  }
}

bool CaptureSource::GiveBackFrame(std::string& error) {
  vfw::FrameBuffer* buffer = current_;
  current_ = nullptr;
  frame_ = TakenFrame{};
  if (auto added = stream_->AddBuffer(*buffer); !added) {
    error = added.error().Message();
    return false;
  }
  return true;
}

// Runs in the driver's callback: notes the time only, without entering the driver.
void CaptureSource::NoteSkip() {
  std::uint64_t now = win16::ClockMicros();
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
  for (std::uint64_t& at : takenSkips_) at = at > startMicros_ ? at - startMicros_ : 0;
  takenSkips_.insert(takenSkips_.end(), unplaced, StreamMicros());
}

std::uint64_t CaptureSource::StreamMicros() const {
  std::uint64_t now = win16::ClockMicros();
  return now > startMicros_ ? now - startMicros_ : 0;
}

void CaptureSource::Interrupt() {
  interrupted_ = true;
  if (handback_) handback_->Interrupt();
}

void CaptureSource::ClearInterrupt() { interrupted_ = false; }

bool CaptureSource::TraceFailed(std::string& error) {
  if (!tracing_ || traceFailureTold_ || !win16::TraceLostLines(error)) return false;
  traceFailureTold_ = true;
  return true;
}

bool CaptureSource::Close(std::string& error, std::string& traceError) {
  StopStream();
  host::Status finished = session_.Finish();
  if (!finished) error = finished.error().Message();
  bool ok = finished.ok();
  if (tracing_) {
    std::string failure;
    if (!win16::StopTrace(&failure) && !traceFailureTold_) {
      traceError = failure;
      ok = false;
    }
    tracing_ = false;
    traceFailureTold_ = false;
  }
  return ok;
}

}  // namespace orvcap_gst
