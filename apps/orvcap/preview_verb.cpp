// orvcap preview: the captured video live in a window, with the driver's two dialogs at hand.
#include <SDL.h>

#include <charconv>
#include <memory>
#include <ostream>

#include "board_setup.h"
#include "desktop/preview_window.h"
#include "desktop/sdl_desktop.h"
#include "desktop_installed.h"
#include "output_guard.h"
#include "platform_setup.h"
#include "settings_save_check.h"
#include "stop_request.h"
#include "tool.h"
#include "vfw/capture.h"

namespace tool {
namespace {

// 1000 / 40 gives the 25 frames a second the help text promises; the main loop and the dialogs'
// idle callback both keep to it.
constexpr Uint32 kFramePeriod = 40;  // ms between frames taken

struct PreviewOptions {
  long frames = -1;  // stop after this many frames; -1: until the window is closed
  std::string screenshot;
};

// Walks the words in pairs of option and value; an option given again replaces the value before.
bool ParseOptions(const Context& context, PreviewOptions& options, std::string& error) {
  const std::vector<std::string>& args = context.args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--frames" && i + 1 < args.size()) {
      const std::string& v = args[++i];
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), options.frames);
      // from_chars stops at the first character it cannot use, so the end is checked too: "12x"
      // leaves the x over and is refused. "0" and "-5" parse but fall below 1.
      if (ec != std::errc() || end != v.data() + v.size() || options.frames < 1) {
        error = "--frames needs a number from 1";
        return false;
      }
    } else if (args[i] == "--screenshot" && i + 1 < args.size()) {
      options.screenshot = args[++i];
    } else {
      error = "unknown preview argument " + args[i];
      return false;
    }
  }
  return true;
}

// Takes frames through DVM_FRAME at the current capture format and shows them.
class FrameSource {
 public:
  // Keeps references only, so the channel and the window have to outlive it.
  FrameSource(vfw::Channel& videoIn, desktop::PreviewWindow& window) : videoIn_(videoIn), window_(window) {}

  // One frame; false with a reason when the driver refuses.
  bool Next(std::string& error) {
    // Asked anew for each frame, because the Video Format dialog may change the format while the
    // preview runs.
    auto format = videoIn_.GetFormat();
    if (!format) {
      error = format.error().Message();
      return false;
    }
    // The buffer is replaced only when it is too small. After a change from 230400 bytes to 57600
    // the larger one is used again.
    if (!buffer_ || buffer_->Length() < format->biSizeImage) {
      auto allocated = vfw::FrameBuffer::Allocate(format->biSizeImage);
      if (!allocated) {
        error = allocated.error().Message();
        return false;
      }
      buffer_ = std::move(allocated.value());
    }
    auto taken = videoIn_.Frame(*buffer_);
    if (!taken) {
      error = taken.error().Message();
      return false;
    }
    // Counted only once the driver has delivered. Frames taken while a dialog is open count as
    // well, and so use up the --frames limit.
    ++frames_;
    window_.Show(*format, buffer_->Frame());
    return true;
  }
  long Frames() const { return frames_; }

 private:
  vfw::Channel& videoIn_;
  desktop::PreviewWindow& window_;
  std::unique_ptr<vfw::FrameBuffer> buffer_;
  long frames_ = 0;
};

// Checks the options first, then sets up the registry, the board, the window and the driver in
// that order, each step ending the run when it fails. After that one loop handles events and takes
// frames, with callbacks doing the same while a dialog is open. The objects are locals, so an
// early return closes them in reverse order: the channels before the driver, and the driver before
// the window and the board.
int RunPreview(Context& context) {
  PreviewOptions options;
  std::string error;
  if (!ParseOptions(context, options, error)) return UsageError(context, error);
  if (!options.screenshot.empty()) {
    if (int status = RefuseOutputOfTheRun(context, options.screenshot); status != kExitOk) return status;
  }
  // Exists before anything is opened, since both the main loop and the give-up callback below ask
  // it.
  StopRequest stop;
  if (!UseRegistry(context, error)) return Fail(context, error);
  SettingsSaveCheck settingsSaved;
  BoardSession board;
  if (!board.Start(context, error)) return Fail(context, error);
  NoteMissingSettingsKey(context);
  auto screen = desktop::SdlDesktop::Create(error);
  if (!screen) return Fail(context, error);
  auto window = desktop::PreviewWindow::Create("ORVCAP preview", screen->Fonts().regular.get(),
                                               "1-4 zoom, F11 full screen, S source, F format, Esc quit", error);
  if (!window) return Fail(context, error);

  auto driver = vfw::Driver::Load(DriverPath(context));
  if (!driver) return Fail(context, driver.error().Message());
  // The two channels share the work: external-in shows the Video Source dialog, while video-in
  // delivers the frames and shows the Video Format dialog.
  auto externalIn = driver.value()->Open(VIDEO_EXTERNALIN);
  if (!externalIn) return Fail(context, "the external-in channel: " + externalIn.error().Message());
  auto videoIn = driver.value()->Open(VIDEO_IN);
  if (!videoIn) return Fail(context, "the video-in channel: " + videoIn.error().Message());

  FrameSource source(*videoIn.value(), *window);
  std::string frameError;
  bool quit = false;
  // While a dialog is open its modal loop waits for input; the frames go on meanwhile.
  Uint32 lastIdleFrame = 0;
  screen->SetIdle(
      [&] {
        Uint32 now = SDL_GetTicks();
        // Unsigned subtraction stays right when the tick counter wraps: from 4294967276 to 10
        // gives 30, still under the period.
        if (now - lastIdleFrame < kFramePeriod) return;
        lastIdleFrame = now;
        // A refusal cannot end the run from inside a dialog. Its reason stays in frameError, which
        // later successful frames do not clear, and is reported after the main loop.
        source.Next(frameError);
      },
      static_cast<int>(kFramePeriod));
  // Handles the preview window's events as the main loop does, but without the S and F keys, so no
  // second dialog is opened from here. Closing the window sets the flag that the main loop checks
  // once the dialog has returned.
  screen->SetForeignEvents([&](const SDL_Event& e) {
    if (window->HandleEvent(e)) return;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE && e.window.windowID == window->Id()) {
      quit = true;
    }
  });
  // A stop gives an open dialog up, then ends the preview; the channels close as usual.
  screen->SetGiveUp([&] { return stop.Requested(); });
  // The one SdlDesktop serves as input driver and as renderer. This is declared after `screen`, so
  // the desktop installed before is back in place before `screen` is destroyed, on early returns
  // too.
  DesktopInstalled installed(screen.get(), screen.get());

  Uint32 next = SDL_GetTicks();
  std::uint64_t skipped = 0;  // frame times the loop came too late for
  while (!quit && !stop.Requested() && (options.frames < 0 || source.Frames() < options.frames)) {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
      if (window->HandleEvent(e)) continue;
      if (e.type == SDL_QUIT ||
          (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE && e.window.windowID == window->Id())) {
        quit = true;
      } else if (e.type == SDL_KEYDOWN && e.key.windowID == window->Id()) {
        SDL_Keycode key = e.key.keysym.sym;
        if (key == SDLK_ESCAPE || key == SDLK_q) quit = true;
        // S picks external-in and F video-in; any other key leaves the pointer null and opens
        // nothing.
        vfw::Channel* channel = key == SDLK_s ? externalIn.value().get() : key == SDLK_f ? videoIn.value().get() : nullptr;
        if (channel != nullptr) {
          if (auto shown = channel->Dialog(0, false); !shown) return Fail(context, shown.error().Message());
        }
      }
    }
    // The events just handled may have ended the preview, or a stop may have come during a dialog;
    // no further frame is taken then.
    if (quit || stop.Requested()) break;
    if (!source.Next(error)) return Fail(context, "DVM_FRAME: " + error);
    next += kFramePeriod;
    Uint32 now = SDL_GetTicks();
    // The signed difference tells early from late even across a wrap of the counter. With `next`
    // at 1040, a time of 1025 waits 15 ms. A time of 1130 is 90 ms late, which counts 90 / 40 = 2
    // skipped frames.
    if (static_cast<Sint32>(next - now) > 0) {
      SDL_Delay(next - now);
    } else {
      skipped += (now - next) / kFramePeriod;
      window->SetSkipped(skipped);
      // The schedule starts again from now, so a late loop does not take a burst of frames to
      // catch up.
      next = now;
    }
  }
  if (!frameError.empty()) return Fail(context, "DVM_FRAME while a dialog was open: " + frameError);
  if (!options.screenshot.empty()) {
    // Saved while the window is still there; the picture is the last one shown.
    if (!window->SavePng(options.screenshot, error)) return Fail(context, error);
    context.out << "screenshot: " << options.screenshot << "\n";
  }
  context.out << "frames shown: " << source.Frames() << ", skipped: " << skipped << "\n";
  // Closed by hand rather than left to the destructors, because the check of the saved settings
  // has to come after the driver is gone. The channels go first, as they belong to the driver.
  videoIn.value().reset();
  externalIn.value().reset();
  driver.value().reset();
  // Asked before the stop, so lost settings are reported as an error even when a signal ended the
  // preview.
  if (std::string lost = settingsSaved.Failure(); !lost.empty()) return Fail(context, lost);
  if (stop.Requested()) {
    context.err << "orvcap: stopped by " << stop.Cause() << ": the driver closed\n";
    return stop.ExitStatus();
  }
  return kExitOk;
}

}  // namespace

// The usage text names the rate, the keys and the exit status, and has to follow changes to
// kFramePeriod and to the loop in RunPreview.
Verb PreviewVerb() {
  return {"preview", "show the captured video live, with the two dialogs at hand",
          "[--frames N] [--screenshot FILE]\n\n"
          "Opens both channels on the emulated board and shows the frames DVM_FRAME captures, 25 a\n"
          "second, in a window. S opens the Video Source dialog, F the Video Format dialog; the video\n"
          "goes on while a dialog is open and shows its changes at once. Esc or closing the window ends.\n"
          "The window can be resized (the picture keeps its aspect); 1 to 4 zoom the picture to that\n"
          "many times its size, F11 switches to full screen and back. The status line under the picture\n"
          "shows the capture size, the frames shown per second and the frame times skipped.\n"
          "SIGINT, SIGTERM or SIGHUP end it too (an open dialog is given up) and the channels close as\n"
          "usual; the exit status is then 128 + the signal's number.\n\n"
          "  --frames N         end after N frames\n"
          "  --screenshot FILE  save the last frame shown as a PNG picture\n" +
              BoardOptionsHelp(),
          RunPreview};
}

}  // namespace tool
