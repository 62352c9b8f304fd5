// orvcap preview: the captured video live in a window, with the driver's two dialogs at hand.
#include <chrono>
#include <memory>
#include <ostream>
#include <thread>

#include "client/driver_session.h"
#include "client/output_guard.h"
#include "client/standard_detection.h"
#include "command_line.h"
#include "desktop/desktop_module.h"
#include "desktop_installed.h"
#include "numbers.h"
#include "settings_changes.h"
#include "stop_request.h"
#include "tool.h"
#include "vfw/capture.h"
#include "win16/host/host_module.h"

namespace tool {
namespace {

using Clock = std::chrono::steady_clock;
// 40 ms is 25 frames a second. The main loop and the idle callback both pace themselves by it, so
// the picture keeps its speed when a dialog opens.
constexpr std::chrono::milliseconds kFramePeriod{40};  // between frames taken

struct PreviewOptions {
  // Kept as text so that CheckOptions can parse it and word the error; empty when the option was
  // not given.
  std::optional<std::string> framesText;
  std::vector<std::string> args;
  std::int64_t frames = -1;  // stop after this many frames; -1: until the window is closed
  std::string screenshot;
  bool keepSettings = false;  // the dialogs' changes apply to this run only
};

void DefineOptions(CLI::App& app, PreviewOptions& options) {
  AddOptionalValue(app, "--frames", options.framesText);
  AddFileOption(app, "--screenshot", options.screenshot, "the screenshot");
  AddFlag(app, "--keep-settings", options.keepSettings);
  AddArguments(app, options.args);
}

// The usage checks; sets the frame count.
host::Status CheckOptions(PreviewOptions& options) {
  // The rule starts at 1, so neither 0 nor a negative count gets through, and a frames value of -1
  // can only mean that no limit was asked for.
  if (options.framesText) {
    auto frames = ParseNumber(*options.framesText, NumberRule<std::int64_t>{"--frames", 1, kMaxFrameCount});
    if (!frames) return frames.error();
    options.frames = *frames;
  }
  if (!options.args.empty()) return host::Error{"unexpected argument " + options.args.front()};
  return {};
}

// Takes frames through DVM_FRAME at the current capture format and shows them.
class FrameSource {
 public:
  FrameSource(vfw::Channel& videoIn, desktop::Preview& window) : videoIn_(videoIn), window_(window) {}

  // One frame; an error when the driver refuses.
  host::Status Next() {
    // The format is asked for anew before each frame, because the Video Format dialog can change
    // it between two of them. A size remembered from the start could then be too small for the
    // image.
    auto format = videoIn_.GetFormat();
    if (!format) return host::Error{format.error().Message()};
    // The buffer only grows. One made for 153600 bytes is kept when the format drops to 38400 and
    // replaced when it rises to 307200.
    if (!buffer_ || buffer_->Length() < format->biSizeImage) {
      auto allocated = vfw::FrameBuffer::Allocate(format->biSizeImage);
      if (!allocated) return host::Error{allocated.error().Message()};
      buffer_ = std::move(allocated.value());
    }
    if (auto taken = videoIn_.Frame(*buffer_); !taken) return host::Error{taken.error().Message()};
    // Counted only once the driver has delivered the frame, so a refused one does not move the
    // total.
    ++frames_;
    window_.Show(*format, buffer_->Frame());
    return {};
  }
  // Covers the frames taken by the idle callback as well as those of the main loop, since both go
  // through the same object.
  long Frames() const { return frames_; }

 private:
  vfw::Channel& videoIn_;
  desktop::Preview& window_;
  std::unique_ptr<vfw::FrameBuffer> buffer_;
  long frames_ = 0;
};

// Works in stages: usage checks, platform, screen and window, then the driver, the frame loop and
// the close. Each stage returns on its first error, so a wrong option or a window that cannot be
// opened ends the run before the driver is opened.
int RunPreview(Context& context, PreviewOptions& options) {
  if (host::Status checked = CheckOptions(options); !checked) return UsageError(context, checked.error().Message());
  if (!options.screenshot.empty()) {
    if (host::Status own = client::RefuseOutputOfTheRun(context, options.screenshot); !own) {
      return UsageError(context, own.error().Message());
    }
  }
  StopRequest stop;
  client::DriverSession session;
  if (host::Status started = session.StartPlatform(context); !started) return Fail(context, started.error().Message());
  std::string error;
  auto* desktop = win16::LoadHostModuleObject<desktop::Desktop>(error);
  if (desktop == nullptr) return Fail(context, error);
  auto created = desktop->OpenScreen();
  if (!created) return Fail(context, created.error().Message());
  std::unique_ptr<desktop::Screen> screen = std::move(*created);
  auto opened =
      desktop->OpenPreview(*screen, "ORVCAP preview", "1-4 zoom, F11 full screen, S source, F format, Esc quit");
  if (!opened) return Fail(context, opened.error().Message());
  std::unique_ptr<desktop::Preview> window = std::move(*opened);

  // What happens to the settings at the close is decided here, when the driver is opened, not at
  // the end of the run.
  const auto atClose = options.keepSettings ? client::DriverSession::SettingsAtClose::PutBack
                                            : client::DriverSession::SettingsAtClose::Stored;
  if (host::Status driver = session.OpenDriver(context, client::DriverSession::Channels::ExternalInAndVideoIn, atClose);
      !driver) {
    return Fail(context, driver.error().Message());
  }
  // Comes before the first frame, so the preview starts with the standard already matched to the
  // input.
  if (host::Status followed = client::FollowTheSignal(session, context); !followed) {
    return Fail(context, followed.error().Message());
  }

  FrameSource source(session.VideoIn(), *window);
  // The idle callback has no way to return an error to the loop, so it leaves the last one here,
  // and a later good frame does not clear it. It is looked at once the loop has ended.
  host::Status idleFrames;
  // While a dialog is open its modal loop waits for input; the frames go on meanwhile.
  Clock::time_point lastIdleFrame{};
  screen->SetIdle(
      [&] {
        Clock::time_point now = Clock::now();
        // The callback keeps its own time as well as asking for a 40 ms interval. If called at 0,
        // 15 and 40 ms it takes frames at 0 and 40.
        if (now - lastIdleFrame < kFramePeriod) return;
        lastIdleFrame = now;
        if (host::Status shown = source.Next(); !shown) idleFrames = shown;
      },
      static_cast<int>(kFramePeriod.count()));
  // A stop gives an open dialog up, then ends the preview; the channels close as usual.
  screen->SetGiveUp([&] { return stop.Requested(); });
  // Set up after both callbacks are in place, and as the later local it is destroyed before the
  // screen whose pointer it was given.
  DesktopInstalled installed(screen.get(), screen.get());

  // The time the next frame is due. It advances in fixed steps rather than from the end of each
  // frame, so the time spent capturing is taken off the sleep and does not slow the rate.
  Clock::time_point next = Clock::now();
  std::uint64_t skipped = 0;  // frame times the loop came too late for
  bool quit = false;
  // A negative limit means none. The test is "less than" because frames shown while a dialog is
  // open count too and can carry the total past the limit before the loop looks again.
  while (!quit && !window->Closed() && !stop.Requested() && (options.frames < 0 || source.Frames() < options.frames)) {
    // Handles the waiting key requests before the next frame is taken, so input does not lag
    // behind the picture by a frame per key.
    for (desktop::PreviewRequest request = window->NextRequest(); request != desktop::PreviewRequest::kNone;
         request = window->NextRequest()) {
      if (request == desktop::PreviewRequest::kQuit) quit = true;
      // The Video Source dialog belongs to the external-in channel and Video Format to the
      // video-in channel; other requests leave the pointer null and open nothing.
      vfw::Channel* channel = request == desktop::PreviewRequest::kSourceDialog   ? &session.ExternalIn()
                              : request == desktop::PreviewRequest::kFormatDialog ? &session.VideoIn()
                                                                                  : nullptr;
      if (channel != nullptr) {
        if (auto shown = channel->Dialog(0, false); !shown) return Fail(context, shown.error().Message());
      }
    }
    // Checked again because a dialog may have been open for a long time, and the window may have
    // been closed or a stop requested meanwhile. Without this one more frame would be taken first.
    if (quit || window->Closed() || stop.Requested()) break;
    if (host::Status shown = source.Next(); !shown) return Fail(context, "DVM_FRAME: " + shown.error().Message());
    next += kFramePeriod;
    Clock::time_point now = Clock::now();
    // If the frame was due at 1040 ms and it is 1030, the loop sleeps 10. If it is 1130, the loop
    // is 90 ms late: 90 / 40 gives 2 whole periods skipped, and the schedule restarts at 1130 so
    // that it does not rush to catch up.
    if (next > now) {
      std::this_thread::sleep_for(next - now);
    } else {
      skipped += static_cast<std::uint64_t>((now - next) / kFramePeriod);
      window->SetSkipped(skipped);
      next = now;
    }
  }
  if (!idleFrames) return Fail(context, "DVM_FRAME while a dialog was open: " + idleFrames.error().Message());
  if (!options.screenshot.empty()) {
    // The picture comes from the window object, which still exists here even if the user has
    // closed the window.
    if (host::Status saved = window->SavePng(options.screenshot); !saved) return Fail(context, saved.error().Message());
    context.out << "screenshot: " << options.screenshot << "\n";
  }
  context.out << "frames shown: " << source.Frames() << ", skipped: " << skipped << "\n";
  // The driver stores its settings as it closes, so the saved changes are read only after Finish.
  if (host::Status saved = session.Finish(); !saved) return Fail(context, saved.error().Message());
  NoteSavedSettings(context.err, session.SavedChanges());
  // Tested last, so a run ended by a signal still saves its screenshot, prints its totals and
  // closes the driver before it returns the signal's exit status.
  if (stop.Requested()) {
    context.err << "orvcap: stopped by " << stop.Cause() << ": the driver closed\n";
    return stop.ExitStatus();
  }
  return kExitOk;
}

}  // namespace

Verb PreviewVerb() {
  return {"preview", "show the captured video live, with the two dialogs at hand",
          "[--frames N] [--screenshot FILE] [--keep-settings]\n\n"
          "Opens both channels on the emulated board and shows the frames DVM_FRAME captures, 25 a\n"
          "second, in a window. S opens the Video Source dialog, F the Video Format dialog; the video\n"
          "goes on while a dialog is open and shows its changes at once. Esc or closing the window ends.\n"
          "The window can be resized (the picture keeps its aspect); 1 to 4 zoom the picture to that\n"
          "many times its size, F11 switches to full screen and back. The status line under the picture\n"
          "shows the capture size, the frames shown per second and the frame times skipped.\n"
          "SIGINT, SIGTERM or SIGHUP end it too (an open dialog is given up) and the channels close as\n"
          "usual; the exit status is then 128 + the signal's number. With Auto Detect on, a stored\n"
          "standard the input does not carry is detected again at the start. The driver keeps what\n"
          "the dialogs set as its settings, and the preview says so when it ends.\n\n"
          "  --frames N         end after N frames\n"
          "  --screenshot FILE  save the last frame shown as a PNG picture\n"
          "  --keep-settings    what the dialogs set applies to this preview only: the driver's\n"
          "                     settings are put back as they were once it has closed\n" +
              BoardOptionsReference(),
          [](CLI::App& app) -> VerbRun {
            auto options = std::make_shared<PreviewOptions>();
            DefineOptions(app, *options);
            return [options](Context& context) { return RunPreview(context, *options); };
          }};
}

}  // namespace tool
