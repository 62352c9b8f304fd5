// What a capturing client needs: the platform set up (registry, board, clock), the driver loaded
// as the runtime loads it with both channels open (a DriverSession), and the source and format
// options applied through the driver's own dialogs, as a person would set them. The tool's
// capture verbs and the GStreamer element run on it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/context.h"
#include "client/driver_session.h"
#include "client/virtual_clock_scope.h"
#include "host/expected.h"
#include "vfw/capture.h"
#include "win16/host/headless.h"

namespace client {

// The largest capture size the clients ask the driver for.
constexpr int kMaxWidth = 4094, kMaxHeight = 4096;

// The bytes of one frame of `width` x `height`: 16-bit rows padded to 4 bytes. A frame buffer is
// one block of segmented client memory, so a frame takes at most win16::kMaxBlockSize.
std::size_t FrameBytes(int width, int height);

struct SourceOptions {
  std::optional<INT16> connector;       // 1 composite, 0 S-Video
  std::optional<std::string> standard;  // "pal", "ntsc" or "auto"
  std::optional<int> brightness, contrast, color;
  bool Any() const { return connector || standard || brightness || contrast || color; }
};

struct FormatOptions {
  std::optional<int> mode;                  // a line of the capture table
  std::optional<std::pair<int, int>> size;  // width, height
  std::optional<bool> filter, bob;          // the Video Format dialog's two check boxes
  // Whether the Video Format dialog has anything to set.
  bool NeedsDialog() const { return mode || filter || bob; }
};

struct CaptureOptions {
  SourceOptions source;
  FormatOptions format;
  bool fast = false;  // run on the virtual clock as fast as the machine allows
  // The options apply to this run alone: the store is put back as it was once the driver closed.
  bool keepSettings = false;
  // A stored standard the input does not carry is detected again at the start (FollowTheSignal);
  // off for a client that reports the driver's settings as they are.
  bool followSignal = true;
};

// What the decoder reports for the selected input, asked through the display driver.
struct DecoderSignal {
  std::string input;      // "composite", "S-Video", or "selected" for another multiplexer input
  bool present = false;   // a signal on the input
  bool locked = false;    // the decoder locks to it horizontally
  bool lines625 = false;  // 625 lines a frame (PAL); 525 (NTSC) otherwise
};

// Runs the dialog of `channel` (Video Source on external-in, Video Format on video-in) headless:
// `script` is called once the dialog is up and appends the actions a person would take, which
// must end the dialog. An error when the dialog did not run or the script did not end it.
host::Status RunDriverDialog(vfw::Channel& channel, const std::function<void(HWND, win16::HeadlessDesktop&)>& script);
// Sets `source` through the Video Source dialog of `externalIn`, as a person would.
host::Status ApplySourceOptions(vfw::Channel& externalIn, const SourceOptions& source);
// The decoder's status for the selected input, read through the board as the driver reads it;
// nothing when the decoder does not answer.
std::optional<DecoderSignal> ReadDecoderSignal(board::Board& board);

class CaptureSession {
 public:
  CaptureSession() = default;
  ~CaptureSession();
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;

  // Registry, board and clock; the driver with both channels open; the options applied.
  host::Status Start(const Context& context, const CaptureOptions& options);
  // Closes the channels and the driver, which saves its settings then. An error when the driver
  // could not save them.
  host::Status Finish();
  // One line when the decoder, asked through the display driver as the driver asks it, finds no
  // signal on the selected input or does not lock to it: the frames are black or unstable then;
  // `detection` names the client's way to detect the standard ("--standard auto"). Empty
  // otherwise, and when the decoder does not answer.
  std::string SignalWarning(const std::string& detection);
  // The decoder's status for the selected input, as the driver reads it; nothing when the decoder
  // does not answer.
  std::optional<DecoderSignal> Signal();

  // What the driver's close stored (DriverSession::SavedChanges), after Finish.
  const std::vector<SettingChange>& SavedChanges() const { return driver_.SavedChanges(); }
  vfw::Channel& VideoIn() { return driver_.VideoIn(); }
  vfw::Channel& ExternalIn() { return driver_.ExternalIn(); }
  board::Board& Board() { return driver_.Board(); }
  const BITMAPINFOHEADER& Format() const { return format_; }
  bool Fast() const { return fast_; }
  // Applies `format` as Start does (the Video Format dialog, then DVM_FORMAT for a size), also
  // between streams; Format() is the driver's format after.
  host::Status ApplyFormat(const FormatOptions& format);

 private:
  DriverSession driver_;
  BITMAPINFOHEADER format_{};
  bool fast_ = false;
  // Last: the clock goes back to real right after the driver is closed, before the board goes.
  std::optional<VirtualClockScope> clock_;
};

}  // namespace client
