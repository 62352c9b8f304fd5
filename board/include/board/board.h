// The emulated graphics board in the display driver's place: it carries out every escape the
// capture driver sends (decoder I2C transfers, the display information block, the capture unit,
// the capture engine) on models of the hardware, so that a capture produces real pictures.
//
// It is also the source of the engine's frame events: while a stream runs, one at every frame
// boundary of the stream's standard on the platform clock.
//
// Thread safety: every entry locks the board. Frame events are handed to the subscribers outside
// that lock, so a subscriber may send escapes back to the board.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>

#include "board/board_config.h"
#include "board/capture_path.h"
#include "board/capture_unit.h"
#include "board/decoder.h"
#include "board/faults.h"
#include "board/file_player_module.h"
#include "board/frame_engine.h"
#include "board/stream_clock.h"
#include "board/video_source.h"
#include "win16/gdi/display_driver.h"
#include "win16/mmsystem/frame_events.h"

namespace board {

class Board : public win16::DisplayDriver, public win16::FrameEventSource {
 public:
  explicit Board(const BoardConfig& config = BoardConfig{});

  INT16 Escape(INT16 code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override;
  // Names the fields of the capture driver's packets in their trace lines (board/escape_trace.h).
  void DescribeEscape(win16::TraceLine& line, INT16 code, std::span<const std::uint8_t> in,
                      std::span<const std::uint8_t> out, INT16 result) const override;

  // Reconfigures sources and faults (the hardware state stays).
  void Configure(const BoardConfig& config);
  BoardConfig Config() const;
  void SetSource(Input input, const SourceConfig& source);
  void SetFaults(const FaultConfig& faults);
  // Power-on state of the decoder, capture unit and engine.
  void PowerOn();

  // Frame events (win16::FrameEventSource): subscribers, the next event's platform time
  // (win16::kNoFrameEvent while no stream runs), and delivery of every event due by now to every
  // subscriber, once each, in order. A subscriber may send escapes, but may not subscribe or
  // unsubscribe: those wait until no delivery is under way.
  int Subscribe(Subscriber subscriber) override;
  void Unsubscribe(int token) override;
  std::uint64_t NextFrameEventMicros() override;
  unsigned DeliverDueFrameEvents() override;
  // The last event delivered (sequence 0 is a stream's first).
  FrameEvent LastFrameEvent() const;

  // What the hardware holds, for tests and tools.
  std::uint8_t DecoderRegister(std::uint8_t reg) const;
  std::uint8_t DecoderStatus() const;
  std::uint32_t UnitRegister(std::uint32_t reg) const;
  std::uint32_t GrantedHandle() const;
  bool UnitRunning() const;
  Window CaptureWindow() const;
  bool EngineEnabled() const;
  bool StreamRunning() const;
  std::uint32_t CaptureWidth() const;
  std::uint32_t CaptureHeight() const;
  std::uint32_t FaultsInjected(std::size_t rule) const;
  // How the file on an input plays (`file` false when the input carries a test picture).
  PlaybackReport Playback(Input input) const;

 private:
  INT16 DecoderTransfer(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
  INT16 DisplayInformation(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
  INT16 CaptureUnitAccess(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
  INT16 EngineCommand(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
  INT16 CaptureFrame(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

  void ApplySources();
  // The input the decoder's multiplexer selects, if any.
  std::optional<Input> SelectedInput() const;
  Signal SignalOf(std::optional<Input> input, std::uint64_t now) const;
  int CurrentField(std::uint64_t now) const;
  // Brings the part of the capture window that request `r` reads up to the latest complete
  // frame; gives that frame's start.
  std::uint64_t UpdateCaptureWindow(std::uint64_t now, const FrameRequest& request);
  // Completes the frame last captured in part, before anything changes what the capture would
  // write or whether it runs: the window then holds the whole frame, as the unit leaves it.
  void CompleteCaptureWindow();
  static bool MayChangeCapture(INT16 code, std::uint32_t operation);

  mutable std::mutex mutex_;
  BoardConfig config_;
  FaultInjector faults_;
  std::array<VideoSource, kInputCount> sources_;
  VideoSource blank_;
  Decoder decoder_;
  CaptureUnit unit_;
  CapturePath path_;
  FrameEngine engine_;
  StreamClock stream_;
  bool engineEnabled_ = true;
  std::uint32_t captureWidth_ = 0, captureHeight_ = 0;
  struct Captured {
    bool valid = false;
    std::uint64_t frame = 0;
    int input = -1;
    std::uint32_t decoder = 0, unit = 0, sources = 0;
    bool operator==(const Captured&) const = default;
  } captured_;
  // The window reads the last capture wrote (their generation), 0 for the whole window; and the
  // signal it decoded.
  std::uint32_t capturedReads_ = 0;
  DecodedSignal capturedSignal_;
  std::uint32_t sourceGeneration_ = 0;

  std::map<int, Subscriber> subscribers_;  // changed under mutex_ while inFlight_ is 0
  int nextToken_ = 1;
  unsigned inFlight_ = 0;  // deliveries under way outside the lock
  std::condition_variable_any idle_;
  FrameEvent lastEvent_;
};

}  // namespace board
