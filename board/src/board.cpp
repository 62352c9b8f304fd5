#include "board/board.h"

#include "board/display_info.h"
#include "board/packet.h"
#include "win16/clock.h"
#include "win16/memory.h"

namespace board {

Board::Board(const BoardConfig& config) {
  blank_.Configure({Picture::None, Standard::Ntsc});
  Configure(config);
}

void Board::ApplySources() {
  for (int i = 0; i < kInputCount; ++i) {
    SourceConfig wanted = config_.sources[i];
    if (config_.faults.wrongStandard[i]) {
      wanted.standard = wanted.standard == Standard::Pal ? Standard::Ntsc : Standard::Pal;
    }
    VideoSource& source = sources_[i];
    if (!(source.Config() == wanted) || source.Generator().Background().Width() == 0) source.Configure(wanted);
  }
  ++sourceGeneration_;
}

void Board::Configure(const BoardConfig& config) {
  std::lock_guard lock(mutex_);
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
  config_.sources[static_cast<int>(input)] = source;
  ApplySources();
}

void Board::SetFaults(const FaultConfig& faults) {
  std::lock_guard lock(mutex_);
  config_.faults = faults;
  faults_.Configure(faults);
  ApplySources();
}

void Board::PowerOn() {
  std::lock_guard lock(mutex_);
  decoder_.Reset();
  unit_.Reset();
  stream_.Prepare();
  engineEnabled_ = true;
  captureWidth_ = captureHeight_ = 0;
  captured_ = {};
}

std::optional<Input> Board::SelectedInput() const {
  switch (decoder_.Mux()) {
    case kMuxComposite: return Input::Composite;
    case kMuxSVideo: return Input::SVideo;
    default: return std::nullopt;
  }
}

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

int Board::CurrentField(std::uint64_t now) const {
  std::optional<Input> input = SelectedInput();
  Standard standard = input ? sources_[static_cast<int>(*input)].SignalStandard() : Standard::Ntsc;
  std::uint64_t frame = FrameAt(standard, now);
  return FieldStartMicros(standard, frame, 1) <= now ? 1 : 0;
}

INT16 Board::Escape(INT16 code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  std::lock_guard lock(mutex_);
  std::uint32_t operation = code == kEscapeDisplayInfo ? 0 : GetU32(in, decoder_packet::kOperation);
  INT16 answer = 0;
  if (faults_.Fails(code, operation, answer)) return answer;
  switch (code) {
    case kEscapeDecoder: return DecoderTransfer(in, out);
    case kEscapeDisplayInfo: return DisplayInformation(in, out);
    case kEscapeCaptureUnit: return CaptureUnitAccess(in, out);
    case kEscapeEngine: return EngineCommand(in, out);
    default: return 0;
  }
}

INT16 Board::DecoderTransfer(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  using namespace decoder_packet;
  if (in.size() < kDecoderPacketSize || out.size() < kDecoderPacketSize) return 0;
  std::uint32_t operation = GetU32(in, kOperation);
  std::uint16_t address = GetU16(in, kAddress);
  std::uint8_t length = in[kLength], reg = in[kRegister], value = in[kValue];
  if (operation == kProbe) {
    out[kRegister] = config_.faults.noDecoder ? 0 : 1;
    return 1;
  }
  // Nothing acknowledges another address, nor the decoder's when it is not fitted.
  if (address != kDecoderAddress || config_.faults.noDecoder) return 0;
  if (operation == kRead && length == 1) {
    std::uint8_t read = 0;
    std::uint64_t now = win16::ClockMicros();
    if (!decoder_.Read(reg, SignalOf(SelectedInput(), now), CurrentField(now), read)) return 0;
    out[kRegister] = read;
    return 1;
  }
  if (operation == kWrite && length == 2) return decoder_.Write(reg, value) ? 1 : 0;
  return 0;
}

INT16 Board::DisplayInformation(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  if (config_.faults.noDisplayInfo) return 0;
  if (in.size() < kDisplayInfoPacketSize || out.size() < kDisplayInfoSize) return 0;
  if (GetU32(in, 0) != kDisplayInfoSize) return 0;
  FillDisplayInfo(out.first<kDisplayInfoSize>());
  return 1;
}

INT16 Board::CaptureUnitAccess(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  using namespace unit_packet;
  if (in.size() < kUnitPacketSize || out.size() < kUnitPacketSize) return 0;
  if (GetU32(in, kSize) != kUnitPacketSize) return 0;
  switch (GetU32(in, kOperation)) {
    case kWriteRegister: return unit_.WriteRegister(GetU32(in, kRegister), GetU32(in, kValue)) ? 1 : 0;
    case kAcquire: {
      if (config_.faults.unitRefused) return 0;
      std::uint32_t handle = 0;
      if (!unit_.Acquire(handle)) handle = 0;  // granted to someone else: answered, not granted
      PutU32(out, kHandle, handle);
      return 1;
    }
    case kRelease: return unit_.Release(GetU32(in, kHandle)) ? 1 : 0;
    default: return 0;
  }
}

INT16 Board::EngineCommand(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  using namespace engine_packet;
  if (in.size() < kEnginePacketSize || out.size() < kEnginePacketSize) return 0;
  std::uint64_t now = win16::ClockMicros();
  switch (GetU32(in, kCommand)) {
    case kStartUnit:
      if (!unit_.Granted()) return 0;
      unit_.Start();
      return 1;
    case kStopUnit:
      unit_.Stop();
      return 1;
    case kSetWindow: {
      Window placed;
      if (!unit_.SetWindow(GetU32(in, kWidth), GetU32(in, kHeight), placed)) return 0;
      PutU32(out, kOutBase, placed.base);
      PutU32(out, kOutWidth, placed.width);
      PutU32(out, kOutHeight, placed.height);
      PutU32(out, kOutPitch, placed.pitch);
      return 1;
    }
    case kCaptureFrame: return CaptureFrame(in, out);
    case kStreamInit:
      stream_.Prepare();
      return 1;
    case kStreamStop:
      stream_.Stop(now);
      win16::WakeClockWaiters();
      return 1;
    case kStreamStart: {
      std::uint32_t pal = GetU32(in, kPalFlag);
      if (pal > 1) return 0;
      stream_.Start(now, pal ? Standard::Pal : Standard::Ntsc);
      win16::WakeClockWaiters();  // a companion waiting for the next event looks again
      return 1;
    }
    case kStreamTime:
      PutU32(out, kOutTime, stream_.TimeMs(now));
      return 1;
    case kSetCaptureSize:
      captureWidth_ = GetU32(in, kWidth);
      captureHeight_ = GetU32(in, kHeight);
      return 1;
    case kEnable:
      engineEnabled_ = true;
      return 1;
    case kDisable:
      engineEnabled_ = false;
      return 1;
    default: return 0;
  }
}

std::uint64_t Board::UpdateCaptureWindow(std::uint64_t now) {
  std::optional<Input> input = SelectedInput();
  Signal signal = SignalOf(input, now);
  if (!signal.present && input) {
    // A signal that ended after the frame being captured was complete (a file at its end) still
    // gives that frame.
    Standard standard = sources_[static_cast<int>(*input)].SignalStandard();
    std::uint64_t frame = FrameAt(standard, now);
    signal = SignalOf(input, FieldStartMicros(standard, frame > 0 ? frame - 1 : 0, 1));
  }
  VideoSource& source = signal.present ? sources_[static_cast<int>(*input)] : blank_;
  Standard standard = signal.present ? source.SignalStandard()
                      : decoder_.Geometry().Expects625() ? Standard::Pal : Standard::Ntsc;
  // The latest frame whose two fields are complete (frame 0 during the first frame period).
  std::uint64_t frame = FrameAt(standard, now);
  if (frame > 0) --frame;
  std::uint64_t start = FrameStartMicros(standard, frame);
  if (!unit_.Capturing()) return start;  // the memory keeps what it holds
  Captured key{true, frame, input ? static_cast<int>(*input) : -1, decoder_.Generation(), unit_.Generation(),
               sourceGeneration_};
  if (key == captured_) return start;
  DecodedSignal decoded{&source.Frame(frame), &source.Timing(), decoder_.Locked(signal), decoder_.ColourLocked(signal)};
  path_.CaptureFrame(decoded, decoder_, unit_, frame);
  captured_ = key;
  return start;
}

INT16 Board::CaptureFrame(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  using namespace engine_packet;
  if (!engineEnabled_) return 0;
  auto i32 = [&](std::size_t offset) { return static_cast<std::int32_t>(GetU32(in, offset)); };
  FrameRequest r;
  r.dibWidth = i32(kDibWidth);
  r.buffer = GetU32(in, kBuffer);
  r.extLeft = i32(kExtLeft), r.extRight = i32(kExtRight), r.extTop = i32(kExtTop), r.extBottom = i32(kExtBottom);
  r.dstLeft = i32(kDstLeft), r.dstRight = i32(kDstRight), r.dstTop = i32(kDstTop), r.dstBottom = i32(kDstBottom);
  r.dstBits = GetU32(in, kDstBits), r.srcBits = GetU32(in, kSrcBits), r.bottomUp = GetU32(in, kBottomUp);
  r.filter = GetU32(in, kFilter), r.bob = GetU32(in, kBob);
  if (!ValidFrameRequest(r)) return 0;
  // The whole image must lie in the client's block; otherwise nothing is written.
  std::uint8_t* dib = win16::ResolveHuge(r.buffer, DibImageBytes(r));
  if (dib == nullptr) return 0;
  std::uint64_t start = UpdateCaptureWindow(win16::ClockMicros());
  engine_.Transfer(unit_, r, dib);
  // On the stream clock while a stream runs (the time of a streamed frame counts from the start
  // of the stream), else on the platform clock.
  std::uint32_t ms = stream_.Running() ? stream_.StreamMs(start) : static_cast<std::uint32_t>(start / 1000);
  PutU32(out, kOutTime, ms);
  return 1;
}

// The subscriber list changes only while no delivery is under way, so that deliveries can walk
// it without the lock (and without copying it: nothing is allocated per event).
int Board::Subscribe(Subscriber subscriber) {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return inFlight_ == 0; });
  int token = nextToken_++;
  subscribers_.emplace(token, std::move(subscriber));
  return token;
}

void Board::Unsubscribe(int token) {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return inFlight_ == 0; });
  subscribers_.erase(token);
}

std::uint64_t Board::NextFrameEventMicros() {
  std::lock_guard lock(mutex_);
  return stream_.NextEventMicros().value_or(win16::kNoFrameEvent);
}

unsigned Board::DeliverDueFrameEvents() {
  unsigned delivered = 0;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      FrameEvent event;
      if (!stream_.TakeDue(win16::ClockMicros(), event)) break;
      lastEvent_ = event;
      ++delivered_;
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

std::uint64_t Board::FrameEventsDelivered() const {
  std::lock_guard lock(mutex_);
  return delivered_;
}

std::uint8_t Board::DecoderRegister(std::uint8_t reg) const {
  std::lock_guard lock(mutex_);
  return decoder_.Register(reg);
}

std::uint8_t Board::DecoderStatus() const {
  std::lock_guard lock(mutex_);
  std::uint64_t now = win16::ClockMicros();
  return decoder_.Status(SignalOf(SelectedInput(), now), CurrentField(now));
}

PlaybackReport Board::Playback(Input input) const {
  std::lock_guard lock(mutex_);
  return sources_[static_cast<int>(input)].Playback(win16::ClockMicros());
}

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
