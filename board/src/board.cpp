/*
 * Answers a driver's escapes in place of a capture board. Escape first lets the fault rules reply,
 * then hands the packet to the decoder, display information, capture unit or engine handler by its
 * code. A frame request picks the source the decoder's mux selects, brings the capture window up
 * to the latest complete frame and transfers it into the client's block. Calls from outside share
 * one mutex, and helpers such as UpdateCaptureWindow and ApplySources expect it held. Stream
 * events go out separately, with the mutex released while the subscribers run.
 */
#include "board/board.h"

#include "board/display_info.h"
#include "board/escape_trace.h"
#include "escape/packets.h"
#include "win16/mmsystem/clock.h"
#include "win16/mmsystem/frame_events.h"
#include "win16/kernel/memory.h"

namespace board {

// blank_ is set up once and no later call reconfigures it: UpdateCaptureWindow captures from it
// when the selected input gives no signal.
Board::Board(const BoardConfig& config) {
  blank_.Configure({Picture::None, Standard::Ntsc});
  Configure(config);
}

// Brings the sources in line with config_, with the wrong-standard fault swapping PAL and NTSC in
// a copy so that config_ keeps what the user asked for. The caller holds the lock and has already
// finished any partial capture.
void Board::ApplySources() {
  for (int i = 0; i < kInputCount; ++i) {
    SourceConfig wanted = config_.sources[i];
    if (config_.faults.wrongStandard[i]) {
      wanted.standard = wanted.standard == Standard::Pal ? Standard::Ntsc : Standard::Pal;
    }
    VideoSource& source = sources_[i];
    // An unchanged source is left alone, so a file on one input plays on while the other input or
    // a fault changes. The Configured test is needed because a new source already compares equal
    // to picture none in NTSC and would otherwise never be configured.
    if (!(source.Config() == wanted) || !source.Configured()) source.Configure(wanted);
  }
  // Raised even when no source changed, so that the next frame request finds no match for its key
  // and captures afresh.
  ++sourceGeneration_;
}

void Board::Configure(const BoardConfig& config) {
  std::lock_guard lock(mutex_);
  // Must come before the sources change: capturedSignal_ points at the raster of a source, which a
  // new configuration replaces.
  CompleteCaptureWindow();
  config_ = config;
  faults_.Configure(config.faults);
  ApplySources();
}

BoardConfig Board::Config() const {
  std::lock_guard lock(mutex_);
  return config_;
}

void Board::SetSource(Input input, const SourceConfig& source) {
  std::lock_guard lock(mutex_);
  CompleteCaptureWindow();
  config_.sources[static_cast<int>(input)] = source;
  ApplySources();
}

void Board::SetFaults(const FaultConfig& faults) {
  std::lock_guard lock(mutex_);
  CompleteCaptureWindow();
  config_.faults = faults;
  faults_.Configure(faults);
  ApplySources();
}

// Returns the decoder, unit, stream and engine to their starting state. The sources, faults and
// subscribers stay. Clearing captured_ drops a partial capture instead of completing it, and makes
// the next request capture again.
void Board::PowerOn() {
  std::lock_guard lock(mutex_);
  decoder_.Reset();
  unit_.Reset();
  stream_.Prepare();
  engineEnabled_ = true;
  captureWidth_ = captureHeight_ = 0;
  captured_ = {};
  capturedReads_ = 0;
}

// A mux setting that names neither input gives no value, which the callers treat as no signal
// rather than as an error.
std::optional<Input> Board::SelectedInput() const {
  switch (decoder_.Mux()) {
    case reg::kMuxselComposite:
      return Input::Composite;
    case reg::kMuxselSVideo:
      return Input::SVideo;
    default:
      return std::nullopt;
  }
}

// Builds what the decoder sees on an input at `now`, which may be a past moment:
// UpdateCaptureWindow asks about an earlier field. With no input or no decoder the default Signal
// is returned.
Signal Board::SignalOf(std::optional<Input> input, std::uint64_t now) const {
  Signal s;
  if (!input || config_.faults.noDecoder) return s;
  auto i = static_cast<int>(*input);
  const VideoSource& source = sources_[i];
  s.present = !config_.faults.noSignal[i] && source.HasSignalAt(now);
  s.lines625 = source.SignalStandard() == Standard::Pal;
  s.svideo = *input == Input::SVideo;
  return s;
}

// Field 1 is in progress once its start has passed. In PAL, 50000 us lies in frame 1 (from 40000),
// whose second field starts at 60000, so the answer is 0; at 65000 it is 1. Without a selected
// input NTSC timing is used.
int Board::CurrentField(std::uint64_t now) const {
  std::optional<Input> input = SelectedInput();
  Standard standard = input ? sources_[static_cast<int>(*input)].SignalStandard() : Standard::Ntsc;
  std::uint64_t frame = FrameAt(standard, now);
  return FieldStartMicros(standard, frame, 1) <= now ? 1 : 0;
}

INT16 Board::Escape(INT16 code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  std::lock_guard lock(mutex_);
  // The operation (decoder, capture unit) or command (engine) lies at the same offset in each.
  static_assert(escape::decoder::kOperation.offset == escape::capture_unit::kOperation.offset &&
                escape::capture_unit::kOperation.offset == escape::engine::kCommand.offset);
  // The display information packet is treated as having no operation, so the fault rules see 0 for
  // it.
  std::uint32_t operation = code == escape::display_info::kCode ? 0 : escape::Get(in, escape::decoder::kOperation);
  INT16 answer = 0;
  // Comes before the handlers, so an escape that a fault answers changes no register and completes
  // no capture.
  if (faults_.Fails(code, operation, answer)) return answer;
  // A partly captured window has to be finished with the registers it was begun with, so this runs
  // before the handler writes new ones.
  if (MayChangeCapture(code, operation)) CompleteCaptureWindow();
  switch (code) {
    case escape::decoder::kCode:
      return DecoderTransfer(in, out);
    case escape::display_info::kCode:
      return DisplayInformation(in, out);
    case escape::capture_unit::kCode:
      return CaptureUnitAccess(in, out);
    case escape::engine::kCode:
      return EngineCommand(in, out);
    default:
      return 0;
  }
}

// Names the operations that can alter how the window is captured. It goes by the operation alone,
// so a write that is later refused still completes the window, which costs time but no
// correctness. A new operation that changes the decoder's or unit's capture state belongs here
// too.
bool Board::MayChangeCapture(INT16 code, std::uint32_t operation) {
  switch (code) {
    case escape::decoder::kCode:
      return operation == escape::decoder::kWrite;
    case escape::capture_unit::kCode:
      return operation == escape::capture_unit::kWriteRegister || operation == escape::capture_unit::kRelease;
    case escape::engine::kCode:
      return operation == escape::engine::kStartUnit || operation == escape::engine::kStopUnit ||
             operation == escape::engine::kSetWindow;
    default:
      return false;
  }
}

// Finishes a window of which only the part the engine reads was captured. capturedReads_ is 0 when
// the whole window is there; otherwise it is the generation of the reads it was limited to. The
// frame is captured again from the kept signal, this time without a limit, and captured_ stays, so
// a later request with the same key needs no new capture.
void Board::CompleteCaptureWindow() {
  if (!captured_.valid || capturedReads_ == 0) return;
  path_.CaptureFrame(capturedSignal_, decoder_, unit_, captured_.frame);
  capturedReads_ = 0;
}

void Board::DescribeEscape(win16::TraceLine& line, INT16 code, std::span<const std::uint8_t> in,
                           std::span<const std::uint8_t> out, INT16 result) const {
  // The qualification matters: the plain name would find this member again and recurse without
  // end.
  board::DescribeEscape(line, code, in, out, result);
}

// Returns 1 when the transfer is acknowledged and 0 otherwise. A probe is answered before the
// address is looked at, and returns 1 even with no decoder fitted; the reply field then holds 0.
INT16 Board::DecoderTransfer(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  using namespace escape::decoder;
  if (in.size() < kPacketSize || out.size() < kPacketSize) return 0;
  std::uint32_t operation = escape::Get(in, kOperation);
  std::uint16_t address = escape::Get(in, kAddress);
  std::uint8_t length = escape::Get(in, kLength), reg = escape::Get(in, kRegister), value = escape::Get(in, kValue);
  if (operation == kProbe) {
    escape::Put(out, kReply, config_.faults.noDecoder ? 0 : 1);
    return 1;
  }
  // Nothing acknowledges another address, nor the decoder's when it is not fitted.
  if (address != kDecoderAddress || config_.faults.noDecoder) return 0;
  if (operation == kRead && length == kReadLength) {
    std::uint8_t read = 0;
    std::uint64_t now = win16::ClockMicros();
    // The signal and field are worked out for the same moment, so what a register reports about
    // them agrees. The reply is written only if the register can be read.
    if (!decoder_.Read(reg, SignalOf(SelectedInput(), now), CurrentField(now), read)) return 0;
    escape::Put(out, kReply, read);
    return 1;
  }
  if (operation == kWrite && length == kWriteLength) return decoder_.Write(reg, value) ? 1 : 0;
  return 0;
}

INT16 Board::DisplayInformation(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  if (config_.faults.noDisplayInfo) return 0;
  if (in.size() < escape::display_info::kPacketSize || out.size() < kDisplayInfoSize) return 0;
  // The caller has to state the exact size of the structure it expects back; a larger output
  // buffer is accepted, but only the first kDisplayInfoSize bytes are handed on to be filled.
  if (escape::Get(in, escape::display_info::kSize) != kDisplayInfoSize) return 0;
  FillDisplayInfo(out.first<kDisplayInfoSize>());
  return 1;
}

INT16 Board::CaptureUnitAccess(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  using namespace escape::capture_unit;
  if (in.size() < kPacketSize || out.size() < kPacketSize) return 0;
  if (escape::Get(in, kSize) != kPacketSize) return 0;
  switch (escape::Get(in, kOperation)) {
    case kWriteRegister:
      return unit_.WriteRegister(escape::Get(in, kRegister), escape::Get(in, kValue)) ? 1 : 0;
    case kAcquire: {
      // This fault fails the whole escape with 0 and no reply, unlike a unit held by someone else,
      // which returns 1 with a handle of 0.
      if (config_.faults.unitRefused) return 0;
      std::uint32_t handle = 0;
      if (!unit_.Acquire(handle)) handle = 0;  // granted to someone else: answered, not granted
      escape::Put(out, kHandle, handle);
      return 1;
    }
    case kRelease:
      return unit_.Release(escape::Get(in, kHandle)) ? 1 : 0;
    default:
      return 0;
  }
}

// Both buffers must hold a full packet, even for commands that write no reply. The time is read
// once, so the stream commands act on one moment.
INT16 Board::EngineCommand(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  using namespace escape::engine;
  if (in.size() < kPacketSize || out.size() < kPacketSize) return 0;
  std::uint64_t now = win16::ClockMicros();
  switch (escape::Get(in, kCommand)) {
    case kStartUnit:
      if (!unit_.Granted()) return 0;
      unit_.Start();
      return 1;
    case kStopUnit:
      unit_.Stop();
      return 1;
    case kSetWindow: {
      Window placed;
      if (!unit_.SetWindow(escape::Get(in, kWidth), escape::Get(in, kHeight), placed)) return 0;
      // The reply gives the window as the unit placed it, not the requested size.
      escape::Put(out, kOutBase, placed.base);
      escape::Put(out, kOutWidth, placed.width);
      escape::Put(out, kOutHeight, placed.height);
      escape::Put(out, kOutPitch, placed.pitch);
      return 1;
    }
    case kCaptureFrame:
      return CaptureFrame(in, out);
    case kStreamInit:
      stream_.Prepare();
      win16::FrameScheduleChanged();
      return 1;
    case kStreamStop:
      // The stream changes state before the waiters are woken, so that those who look again find
      // the new schedule.
      stream_.Stop(now);
      win16::WakeClockWaiters();
      win16::FrameScheduleChanged();
      return 1;
    case kStreamStart: {
      std::uint32_t pal = escape::Get(in, kPalFlag);
      if (pal > 1) return 0;
      stream_.Start(now, pal ? Standard::Pal : Standard::Ntsc);
      win16::WakeClockWaiters();
      win16::FrameScheduleChanged();  // a companion waiting for the next event looks again
      return 1;
    }
    case kStreamTime:
      escape::Put(out, kOutTime, stream_.TimeMs(now));
      return 1;
    // Only stores the size, for CaptureWidth and CaptureHeight to report; the transfer takes its
    // geometry from the frame request and the unit.
    case kSetCaptureSize:
      captureWidth_ = escape::Get(in, kWidth);
      captureHeight_ = escape::Get(in, kHeight);
      return 1;
    case kEnable:
      engineEnabled_ = true;
      return 1;
    case kDisable:
      // Of the commands here only kCaptureFrame looks at this flag; the stream and window commands
      // keep working while the engine is disabled.
      engineEnabled_ = false;
      return 1;
    default:
      return 0;
  }
}

// Makes the unit's memory hold the latest complete frame, as far as the request reads it, and
// returns that frame's start in microseconds. At 100000 us in PAL, frame 2 is in progress, so
// frame 1 is taken and 40000 returned.
std::uint64_t Board::UpdateCaptureWindow(std::uint64_t now, const FrameRequest& request) {
  std::optional<Input> input = SelectedInput();
  Signal signal = SignalOf(input, now);
  if (!signal.present && input) {
    // A signal that ended after the frame being captured was complete (a file at its end) still
    // gives that frame.
    Standard standard = sources_[static_cast<int>(*input)].SignalStandard();
    std::uint64_t frame = FrameAt(standard, now);
    // Asks again at the second field of the previous frame. For a PAL file that ends at 120000 us,
    // a request at 125000 checks 100000 and still gets frame 2; one at 165000 checks 140000 and
    // gets the blank picture.
    signal = SignalOf(input, FieldStartMicros(standard, frame > 0 ? frame - 1 : 0, 1));
  }
  VideoSource& source = signal.present ? sources_[static_cast<int>(*input)] : blank_;
  Standard standard = signal.present                     ? source.SignalStandard()
                      : decoder_.Geometry().Expects625() ? Standard::Pal
                                                         : Standard::Ntsc;
  // The latest frame whose two fields are complete (frame 0 during the first frame period).
  std::uint64_t frame = FrameAt(standard, now);
  if (frame > 0) --frame;
  std::uint64_t start = FrameStartMicros(standard, frame);
  if (!unit_.Capturing()) return start;  // the memory keeps what it holds
  // Identifies what the window holds: the frame, the input (-1 for none) and the generations of
  // the decoder, unit and sources. A change in one of them forces a new capture.
  Captured key{
      true, frame, input ? static_cast<int>(*input) : -1, decoder_.Generation(), unit_.Generation(), sourceGeneration_};
  // Only the part of the window that the engine reads, when the registers describe the window the
  // unit writes.
  const WindowReads* reads = nullptr;
  if (FrameEngine::ReadsWrittenWindow(unit_)) {
    const WindowReads& r = engine_.Reads(unit_, request);
    if (r.known) reads = &r;
  }
  std::uint32_t readsGeneration = reads != nullptr ? reads->generation : 0;
  // The capture is skipped when the window is whole, or limited to the same reads as now. After a
  // capture limited to reads of generation 5, a request of generation 5 returns here, while one of
  // generation 6, or one needing the whole window (0), captures again. Generation 0 is thus
  // reserved for the whole window.
  if (key == captured_ && (capturedReads_ == 0 || capturedReads_ == readsGeneration)) return start;
  DecodedSignal decoded{&source.Frame(frame), &source.Timing(), decoder_.Locked(signal), decoder_.ColourLocked(signal)};
  path_.CaptureFrame(decoded, decoder_, unit_, frame, reads);
  captured_ = key;
  capturedReads_ = readsGeneration;
  // Kept for CompleteCaptureWindow. It holds pointers into the source, so it must be used before
  // that source is reconfigured.
  capturedSignal_ = decoded;
  return start;
}

// Checks everything before it changes anything: the engine must be enabled, the request valid and
// the client's block resolved before the window is updated.
INT16 Board::CaptureFrame(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  using namespace escape::engine;
  if (!engineEnabled_) return 0;
  auto i32 = [&](escape::U32Field field) { return escape::GetSigned(in, field); };
  FrameRequest r;
  r.dibWidth = i32(kDibWidth);
  r.buffer = escape::Get(in, kBuffer);
  r.extLeft = i32(kExternalIn.left), r.extRight = i32(kExternalIn.right), r.extTop = i32(kExternalIn.top),
  r.extBottom = i32(kExternalIn.bottom);
  r.dstLeft = i32(kDestination.left), r.dstRight = i32(kDestination.right), r.dstTop = i32(kDestination.top),
  r.dstBottom = i32(kDestination.bottom);
  r.dstBits = escape::Get(in, kDstBits), r.srcBits = escape::Get(in, kSrcBits), r.bottomUp = escape::Get(in, kBottomUp);
  r.filter = escape::Get(in, kFilter), r.bob = escape::Get(in, kBob);
  if (!ValidFrameRequest(r)) return 0;
  // The whole image must lie in the client's block; otherwise nothing is written.
  std::uint8_t* dib = win16::ResolveHuge(r.buffer, DibImageBytes(r));
  if (dib == nullptr) return 0;
  // The transfer reads the unit's memory, so the window has to be brought up to date first.
  std::uint64_t start = UpdateCaptureWindow(win16::ClockMicros(), r);
  engine_.Transfer(unit_, r, dib);
  // On the stream clock while a stream runs (the time of a streamed frame counts from the start
  // of the stream), else on the platform clock.
  std::uint32_t ms = stream_.Running() ? stream_.StreamMs(start) : static_cast<std::uint32_t>(start / 1000);
  // The time is that of the frame's start, not of the request: a start of 40000 us is reported as
  // 40 ms when no stream runs.
  escape::Put(out, kOutTime, ms);
  return 1;
}

// The subscriber list changes only while no delivery is under way, so that deliveries can walk
// it without the lock (and without copying it: nothing is allocated per event).
int Board::Subscribe(Subscriber subscriber) {
  std::unique_lock lock(mutex_);
  // A subscriber must not subscribe or unsubscribe from inside its own call: its delivery keeps
  // inFlight_ above zero, so this wait would never end.
  idle_.wait(lock, [this] { return inFlight_ == 0; });
  int token = nextToken_++;
  subscribers_.emplace(token, std::move(subscriber));
  return token;
}

// Once this returns, the subscriber is not running and will not be called again, so what it refers
// to may be destroyed. An unknown token removes nothing.
void Board::Unsubscribe(int token) {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return inFlight_ == 0; });
  subscribers_.erase(token);
}

std::uint64_t Board::NextFrameEventMicros() {
  std::lock_guard lock(mutex_);
  return stream_.NextEventMicros().value_or(win16::kNoFrameEvent);
}

// Takes one due event per round and reads the clock anew each time, so events that fall due while
// subscribers run are delivered in the same call. Returns the number of events, not of subscriber
// calls.
unsigned Board::DeliverDueFrameEvents() {
  unsigned delivered = 0;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      FrameEvent event;
      if (!stream_.TakeDue(win16::ClockMicros(), event)) break;
      lastEvent_ = event;
      // Raised under the same lock that takes the event, so the subscriber list cannot change
      // between here and the walk below. lastEvent_ is already set, so a subscriber can ask
      // LastFrameEvent about it.
      ++inFlight_;
    }
    for (const auto& [token, subscriber] : subscribers_) subscriber();  // no lock of the board held
    {
      std::lock_guard lock(mutex_);
      --inFlight_;
    }
    idle_.notify_all();
    ++delivered;
  }
  return delivered;
}

FrameEvent Board::LastFrameEvent() const {
  std::lock_guard lock(mutex_);
  return lastEvent_;
}

std::uint8_t Board::DecoderRegister(std::uint8_t reg) const {
  std::lock_guard lock(mutex_);
  return decoder_.Register(reg);
}

// Worked out from the signal and field at this moment, so it can change between calls without a
// register being written.
std::uint8_t Board::DecoderStatus() const {
  std::lock_guard lock(mutex_);
  std::uint64_t now = win16::ClockMicros();
  return decoder_.Status(SignalOf(SelectedInput(), now), CurrentField(now));
}

PlaybackReport Board::Playback(Input input) const {
  std::lock_guard lock(mutex_);
  return sources_[static_cast<int>(input)].Playback(win16::ClockMicros());
}

// Like the other inspection methods, this locks for one value only; two calls in a row may see the
// board before and after an escape.
std::uint32_t Board::UnitRegister(std::uint32_t reg) const {
  std::lock_guard lock(mutex_);
  return unit_.Register(reg);
}

std::uint32_t Board::GrantedHandle() const {
  std::lock_guard lock(mutex_);
  return unit_.Handle();
}

bool Board::UnitRunning() const {
  std::lock_guard lock(mutex_);
  return unit_.Running();
}

Window Board::CaptureWindow() const {
  std::lock_guard lock(mutex_);
  return unit_.CaptureWindow();
}

bool Board::EngineEnabled() const {
  std::lock_guard lock(mutex_);
  return engineEnabled_;
}

bool Board::StreamRunning() const {
  std::lock_guard lock(mutex_);
  return stream_.Running();
}

std::uint32_t Board::CaptureWidth() const {
  std::lock_guard lock(mutex_);
  return captureWidth_;
}

std::uint32_t Board::CaptureHeight() const {
  std::lock_guard lock(mutex_);
  return captureHeight_;
}

std::uint32_t Board::FaultsInjected(std::size_t rule) const {
  std::lock_guard lock(mutex_);
  return faults_.Injected(rule);
}

}  // namespace board
