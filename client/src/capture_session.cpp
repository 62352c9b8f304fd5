/*
 * Readies the driver for a capture and reports on the signal it gets. Start brings up the
 * platform, switches to the virtual clock for a fast run, opens both channels, then settles the
 * source and last the frame format. What has no call of its own is set by running the driver's
 * dialogs headless through RunDriverDialog, while the frame size goes through the channel's
 * SetFormat. Finish hands over to the driver session, which closes the channels and deals with the
 * settings.
 */
#include "client/capture_session.h"

#include <vector>

#include "board/escape_client.h"
#include "client/dib_stride.h"
#include "client/driver_tables.h"
#include "client/source_controls.h"
#include "client/standard_detection.h"
#include "escape/registers.h"
#include "win16/host/headless.h"
#include "win16/user/user.h"

namespace client {
namespace {

bool Checked(HWND dialog, INT16 id) { return SendMessage(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) != 0; }

std::string Id(INT16 id) { return std::to_string(id); }

}  // namespace

// Row padding is counted: 176x144 gives rows of 352 bytes and 50688 bytes in all.
std::size_t FrameBytes(int width, int height) { return DibStride(width) * static_cast<std::size_t>(height); }

// Shows the channel's dialog with a headless desktop standing in for both input and renderer. The
// desktop's first action calls `script` with the open dialog, so the script can look at the
// controls before it queues further actions with Then. It has to queue one that closes the dialog,
// since running out of actions counts as a failure.
host::Status RunDriverDialog(vfw::Channel& channel, const std::function<void(HWND, win16::HeadlessDesktop&)>& script) {
  win16::HeadlessDesktop desktop;
  desktop.Then(win16::ScriptAction::Run([&](HWND dialog) { script(dialog, desktop); }));
  bool endedEarly = false;
  desktop.onScriptEnd = [&](HWND) { endedEarly = true; };
  win16::InputDriver* input = win16::InstallInputDriver(&desktop);
  win16::Renderer* renderer = win16::InstallRenderer(&desktop);
  auto shown = channel.Dialog(0, false);
  // The former renderer and input driver go back before any result is looked at, so the error
  // returns below leave the platform restored too.
  win16::InstallRenderer(renderer);
  win16::InstallInputDriver(input);
  if (!shown) return host::Error{shown.error().Message()};
  if (!desktop.Error().empty() || endedEarly) {
    return host::Error{"the driver's dialog did not take the settings" +
                       (desktop.Error().empty() ? "" : ": " + desktop.Error())};
  }
  return {};
}

CaptureSession::~CaptureSession() {
  // The verbs finish the session themselves and tell what was lost; one torn down by an error
  // before that has its own error to tell.
  (void)Finish();
}

host::Status CaptureSession::Finish() { return driver_.Finish(); }

std::optional<DecoderSignal> CaptureSession::Signal() { return ReadDecoderSignal(Board()); }

// Asks the decoder for its status and input format registers through the board's escape interface.
// If either read fails there is no answer at all, rather than one half filled in.
std::optional<DecoderSignal> ReadDecoderSignal(board::Board& board) {
  board::EscapeClient decoder(board);
  namespace reg = escape::decoder::reg;
  using escape::GetBits;
  board::EscapeClient::Answer status = decoder.DecoderRead(reg::kStatus);
  board::EscapeClient::Answer iform = decoder.DecoderRead(reg::kIform);
  if (!status.ok() || !iform.ok()) return std::nullopt;
  std::uint32_t mux = GetBits(escape::Get(iform.out, escape::decoder::kReply), reg::kMuxsel);
  std::uint8_t bits = escape::Get(status.out, escape::decoder::kReply);
  DecoderSignal signal;
  // A mux value that is neither of the two connectors reads as "selected", which still fits the
  // warnings: "no signal on the selected input".
  signal.input = mux == reg::kMuxselComposite ? "composite" : mux == reg::kMuxselSVideo ? "S-Video" : "selected";
  signal.present = GetBits(bits, reg::kPres) != 0;
  signal.locked = GetBits(bits, reg::kHloc) != 0;
  signal.lines625 = GetBits(bits, reg::kNuml) != 0;
  return signal;
}

// Presence is tested before lock, so a missing signal is not put down to a wrong standard.
// `detection` is the text naming what the user can run to detect the standard. An empty result
// means there is nothing to warn of, or that the registers could not be read.
std::string CaptureSession::SignalWarning(const std::string& detection) {
  std::optional<DecoderSignal> signal = Signal();
  if (!signal) return {};
  if (!signal->present) return "no signal on the " + signal->input + " input: the frames are black";
  if (!signal->locked) {
    return "the decoder does not lock to the signal on the " + signal->input + " input (is the standard right? " +
           detection + " detects it)";
  }
  return {};
}

host::Status CaptureSession::Start(const Context& context, const CaptureOptions& options) {
  if (host::Status platform = driver_.StartPlatform(context); !platform) return platform;
  fast_ = options.fast;
  // The clock changes before the driver is opened, so the opening and all that follows run on
  // virtual time.
  if (fast_) clock_.emplace(true);
  const auto atClose =
      options.keepSettings ? DriverSession::SettingsAtClose::PutBack : DriverSession::SettingsAtClose::Stored;
  if (host::Status opened = driver_.OpenDriver(context, DriverSession::Channels::ExternalInAndVideoIn, atClose);
      !opened) {
    return opened;
  }
  if (options.source.Any()) {
    if (host::Status applied = ApplySourceOptions(driver_.ExternalIn(), options.source); !applied) return applied;
  }
  // A standard the options name is the one asked for; otherwise the stored one may be stale.
  if (options.followSignal && !options.source.standard) {
    if (host::Status followed = FollowTheSignal(driver_, context); !followed) return followed;
  }
  return ApplyFormat(options.format);
}

// Gathers the options that are set into one list, so that a single opening of the dialog makes
// them all, connector first and standard second. A standard other than "auto" or "pal" is taken as
// NTSC.
host::Status ApplySourceOptions(vfw::Channel& externalIn, const SourceOptions& source) {
  std::vector<SourceChange> changes;
  if (source.connector) changes.push_back({SourceControl::Connector, *source.connector});
  if (source.standard) {
    const StandardChoice standard = *source.standard == "auto"  ? StandardChoice::Auto
                                    : *source.standard == "pal" ? StandardChoice::Pal
                                                                : StandardChoice::Ntsc;
    changes.push_back({SourceControl::Standard, static_cast<int>(standard)});
  }
  if (source.contrast) changes.push_back({SourceControl::Contrast, *source.contrast});
  if (source.brightness) changes.push_back({SourceControl::Brightness, *source.brightness});
  if (source.color) changes.push_back({SourceControl::Color, *source.color});
  return ChangeSourceControls(externalIn, changes);
}

// Mode, filter and bob go through the video-in dialog, which runs first; the size is then set on
// top of the format the dialog left. With no options at all this just reads the driver's current
// format into format_.
host::Status CaptureSession::ApplyFormat(const FormatOptions& format) {
  if (format.NeedsDialog()) {
    host::Status chosen = RunDriverDialog(driver_.VideoIn(), [&](HWND dialog, win16::HeadlessDesktop& desktop) {
      using win16::ScriptAction;
      if (format.mode) desktop.Then(ScriptAction::Choose(Id(IDC_CAPTURE_SIZE), *format.mode));
      auto check = [&](const std::optional<bool>& on, INT16 id) {
        // A click toggles the box, so it is queued only when the state differs: asking for on with
        // the box already checked queues nothing. An option not given leaves the box alone.
        if (on && Checked(dialog, id) != *on) desktop.Then(ScriptAction::Click(Id(id)));
      };
      check(format.filter, IDC_FILTER_VIDEO);
      check(format.bob, IDC_BOB_VIDEO);
      desktop.Then(ScriptAction::Click(Id(IDOK)));
    });
    if (!chosen) return chosen;
  }
  auto current = driver_.VideoIn().GetFormat();
  if (!current) return host::Error{current.error().Message()};
  format_ = *current;
  if (format.size) {
    // Only width and height are replaced; the other fields stay as the driver gave them.
    format_.biWidth = format.size->first;
    format_.biHeight = format.size->second;
    if (auto set = driver_.VideoIn().SetFormat(format_); !set) {
      return host::Error{"the driver refuses " + std::to_string(format.size->first) + "x" +
                         std::to_string(format.size->second) + ": " + set.error().Message()};
    }
    // Read back so that format_ holds what the driver now reports, not merely what was asked.
    auto now = driver_.VideoIn().GetFormat();
    if (!now) return host::Error{now.error().Message()};
    format_ = *now;
  }
  return {};
}

}  // namespace client
