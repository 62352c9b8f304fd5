// orvcap camera: the card published as a PipeWire camera until a signal ends it. The driver's
// stream runs only while a consumer runs the node; the format a consumer chooses is set through
// the driver (DVM_FORMAT and the stream's frame period), and the node's controls go through the
// driver's Video Source dialog.
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "camera/camera_node.h"
#include "camera/camera_stream.h"
#include "capture_options.h"
#include "client/capture_session.h"
#include "client/driver_tables.h"
#include "client/source_controls.h"
#include "command_line.h"
#include "json_output.h"
#include "stop_request.h"
#include "tool.h"
#include "win16/host/host_module.h"
#include "win16/host/printable.h"
#include "win16/kernel/memory.h"

namespace tool {
namespace {

using client::CaptureSession;
using client::ChangeSourceControl;
using client::FormatOptions;
using client::FrameBytes;
using client::kCompositeConnector;
using client::kMaxHeight;
using client::kMaxWidth;
using client::ReadSourceControls;
using client::SourceControl;
using client::SourceControls;
using client::StandardChoice;

constexpr int kIterateMillis = 100;                      // how long the loop waits for the daemon, a frame or a signal
constexpr std::chrono::milliseconds kStatusEvery{1000};  // how often --json tells the frames while video runs
constexpr int kBuffers = 4;                              // frame buffers queued to the driver
constexpr camera::Rate kMinRate{1, 10}, kMaxRate{1000, 1}, kDefaultRate{15, 1};
constexpr double kMicrosPerSecond = 1e6;
constexpr int kBytesPerPixel = 2;  // the driver's RGB555

struct CameraText {
  std::optional<std::string> name;
  bool json = false;
  std::vector<std::string> args;
  CaptureOptionsText capture;
};

std::string InputName(int connector) { return connector == kCompositeConnector ? "Composite" : "S-Video"; }

// What camera lists show: the card and its input.
std::string NodeDescriptionOf(int connector) { return "ORVCAP " + InputName(connector); }

std::string StandardName(StandardChoice standard) {
  switch (standard) {
    case StandardChoice::Pal:
      return "pal";
    case StandardChoice::Ntsc:
      return "ntsc";
    case StandardChoice::Auto:
      return "auto";
  }
  return "";
}

camera::ControlInfo ControlOf(camera::Control control, const char* name, const char* description,
                              const SettingDefinition& setting, int current) {
  return {control,
          name,
          description,
          static_cast<int>(setting.Low),
          static_cast<int>(setting.High),
          static_cast<int>(setting.Default),
          current};
}

// The node as the driver stands: named for the card and its input, the capture table's sizes,
// the controls with the setting table's ranges and defaults and the dialog's current values.
camera::NodeDescription DescribeNode(const CameraText& text, const SourceControls& controls,
                                     const BITMAPINFOHEADER& format) {
  camera::NodeDescription node;
  node.name = controls.connector == kCompositeConnector ? "orvcap-composite" : "orvcap-svideo";
  node.description = text.name.value_or(NodeDescriptionOf(controls.connector));
  node.nick = "ORVCAP";
  for (const CaptureMode& mode : CaptureModeTable) {
    node.sizes.emplace_back(static_cast<int>(mode.Width), static_cast<int>(mode.Height));
  }
  node.size = {format.biWidth, format.biHeight};
  // A frame is one block of segmented client memory: the full width takes half the height, the
  // full height half the width.
  node.sizeRanges = {{kMaxWidth, static_cast<int>(win16::kMaxBlockSize / FrameBytes(kMaxWidth, 1))},
                     {static_cast<int>(win16::kMaxBlockSize / kMaxHeight / kBytesPerPixel), kMaxHeight}};
  node.minRate = kMinRate;
  node.maxRate = kMaxRate;
  node.rate = kDefaultRate;
  using camera::Control;
  const int standardDefault = kAutoDetectSetting.Default != 0 ? static_cast<int>(StandardChoice::Auto)
                                                              : static_cast<int>(kInputStandardSetting.Default);
  node.controls = {
      ControlOf(Control::Brightness, "brightness", "Brightness", kBrightnessSetting, controls.brightness),
      ControlOf(Control::Contrast, "contrast", "Contrast", kContrastSetting, controls.contrast),
      ControlOf(Control::Saturation, "saturation", "Saturation (the driver's Color)", kColorSetting, controls.color),
      ControlOf(Control::Input, "input", "Input: 1 Composite, 0 S-Video", kInputConnectorSetting, controls.connector),
      {Control::Standard, "standard", "Standard: 0 PAL, 1 NTSC, 2 Auto Detect", 0,
       static_cast<int>(StandardChoice::Auto), standardDefault, static_cast<int>(controls.standard)},
  };
  return node;
}

SourceControl SourceControlOf(camera::Control control) {
  switch (control) {
    case camera::Control::Brightness:
      return SourceControl::Brightness;
    case camera::Control::Contrast:
      return SourceControl::Contrast;
    case camera::Control::Saturation:
      return SourceControl::Color;
    case camera::Control::Input:
      return SourceControl::Connector;
    case camera::Control::Standard:
      return SourceControl::Standard;
  }
  return SourceControl::Brightness;
}

int ValueOf(const SourceControls& controls, camera::Control control) {
  switch (control) {
    case camera::Control::Brightness:
      return controls.brightness;
    case camera::Control::Contrast:
      return controls.contrast;
    case camera::Control::Saturation:
      return controls.color;
    case camera::Control::Input:
      return controls.connector;
    case camera::Control::Standard:
      return static_cast<int>(controls.standard);
  }
  return 0;
}

const char* ControlName(camera::Control control) {
  switch (control) {
    case camera::Control::Brightness:
      return "brightness";
    case camera::Control::Contrast:
      return "contrast";
    case camera::Control::Saturation:
      return "saturation";
    case camera::Control::Input:
      return "input";
    case camera::Control::Standard:
      return "standard";
  }
  return "";
}

std::string FormatText(const camera::VideoFormat& format) {
  return std::string(camera::PixelFormatName(format.pixels)) + " " + std::to_string(format.width) + "x" +
         std::to_string(format.height) + " at " + std::to_string(format.rate.num) + "/" +
         std::to_string(format.rate.den) + " frames/s";
}

// The camera's run: the node's requests carried out on the driver, its frames handed to the node.
class Camera final : public camera::NodeEvents {
 public:
  Camera(Context& context, CaptureSession& session, bool json, bool named)
      : context_(context), session_(session), json_(json), named_(named), stream_(session.VideoIn(), [this] {
          Wake();
        }) {}

  // The node the frames go to; none (before the node goes) waits for a wake-up the driver's
  // callback may be giving it to end.
  void Attach(camera::Node* node) {
    std::lock_guard held(wakeLock_);
    if (node == nullptr && node_ != nullptr) droppedBefore_ = node_->FramesDropped();
    node_ = node;
  }

  host::Status FormatChosen(const camera::VideoFormat& format) override {
    host::Status chosen = SetFormat(format);
    Tell({{"event", "format"},
          {"format", camera::PixelFormatName(format.pixels)},
          {"width", format.width},
          {"height", format.height},
          {"rate", std::to_string(format.rate.num) + "/" + std::to_string(format.rate.den)},
          {"error", chosen ? nlohmann::json(nullptr) : nlohmann::json(chosen.error().Message())}},
         chosen ? "format " + FormatText(format) : "refused " + FormatText(format) + ": " + chosen.error().Message());
    return chosen;
  }

  void Started() override {
    host::Status started = stream_.Start(period_, kBuffers, session_.Format().biSizeImage);
    if (!started) {
      Warn("the driver's stream does not start: " + started.error().Message());
      return;
    }
    TellFrames("started", "a consumer started the camera: the driver's stream runs");
  }

  void Stopped() override {
    if (!stream_.Running()) return;
    stream_.Stop();
    TellFrames("stopped", "no consumer runs the camera: the driver's stream stopped");
  }

  host::Expected<int> ControlChanged(camera::Control control, int value) override {
    host::Status changed = ChangeSourceControl(session_.ExternalIn(), SourceControlOf(control), value);
    auto now = ReadSourceControls(session_.ExternalIn());
    if (!changed || !now) {
      const std::string error = !changed ? changed.error().Message() : now.error().Message();
      Warn(std::string(ControlName(control)) + " " + std::to_string(value) + " not set: " + error);
      return host::Error{error};
    }
    const int current = ValueOf(*now, control);
    // The camera lists name the input the camera shows, unless --name named it.
    if (control == camera::Control::Input && !named_) node_->Describe(NodeDescriptionOf(current));
    Tell({{"event", "control"}, {"control", ControlName(control)}, {"value", current}},
         std::string(ControlName(control)) + " " + std::to_string(current));
    return current;
  }

  // Hands the frames the driver filled to the node; tells the frames now and then while video runs.
  host::Status Pump() {
    if (host::Status taken = stream_.TakeFrames([this](const camera::Frame& frame) { node_->Publish(frame); });
        !taken) {
      return taken;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!stream_.Running()) {
      lastStatus_ = now;
    } else if (now - lastStatus_ >= kStatusEvery) {
      lastStatus_ = now;
      if (json_) TellFrames("frames", "");
    }
    return {};
  }

  // Ends the stream as a client does, telling the frames.
  void End() {
    if (stream_.Running()) {
      stream_.Stop();
      TellFrames("stopped", "the driver's stream stopped");
    }
  }

  void Tell(const nlohmann::json& line, const std::string& text) {
    if (json_) {
      WriteJson(context_.out, line);
    } else if (!text.empty()) {
      context_.out << "orvcap: " << win16::Printable(text) << "\n";
    }
    context_.out.flush();
  }

 private:
  // One line on standard error; the camera goes on.
  void Warn(const std::string& message) { context_.err << "orvcap: " << win16::Printable(message) << "\n"; }

  // From the driver's callback.
  void Wake() {
    std::lock_guard held(wakeLock_);
    if (node_ != nullptr) node_->Wake();
  }

  void TellFrames(const char* event, const std::string& text) {
    Tell({{"event", event},
          {"frames", stream_.Frames()},
          {"skips", stream_.Skips()},
          {"repeated", stream_.Repeats()},
          {"dropped", node_ != nullptr ? node_->FramesDropped() : droppedBefore_}},
         text.empty() ? ""
                      : text + " (" + std::to_string(stream_.Frames()) + " frames, " + std::to_string(stream_.Skips()) +
                            " skipped)");
  }

  // The size through DVM_FORMAT, the rate as the stream's frame period; a running stream is
  // ended first and started again after.
  host::Status SetFormat(const camera::VideoFormat& format) {
    if (format.rate.num <= 0 || format.rate.den <= 0 ||
        format.rate.num * static_cast<std::int64_t>(kMinRate.den) <
            kMinRate.num * static_cast<std::int64_t>(format.rate.den) ||
        format.rate.num * static_cast<std::int64_t>(kMaxRate.den) >
            kMaxRate.num * static_cast<std::int64_t>(format.rate.den)) {
      return host::Error{"the driver takes 1/10 to 1000 frames a second"};
    }
    if ((camera::NeedsEvenWidth(format.pixels) && format.width % 2 != 0) ||
        (camera::NeedsEvenHeight(format.pixels) && format.height % 2 != 0)) {
      return host::Error{std::string(camera::PixelFormatName(format.pixels)) + " takes only even " +
                         (camera::NeedsEvenHeight(format.pixels) ? "widths and heights" : "widths")};
    }
    if (format.width < 1 || format.height < 1 || format.width > kMaxWidth || format.height > kMaxHeight ||
        FrameBytes(format.width, format.height) > win16::kMaxBlockSize) {
      return host::Error{"the driver takes frames up to " + std::to_string(kMaxWidth) + "x" +
                         std::to_string(kMaxHeight) + " of at most " + std::to_string(win16::kMaxBlockSize) + " bytes"};
    }
    const bool running = stream_.Running();
    stream_.Stop();
    FormatOptions size;
    size.size = {format.width, format.height};
    host::Status applied = session_.ApplyFormat(size);
    const BITMAPINFOHEADER& now = session_.Format();
    if (applied && (now.biWidth != format.width || now.biHeight != format.height)) {
      applied = host::Error{"the driver set " + std::to_string(now.biWidth) + "x" + std::to_string(now.biHeight) +
                            " when asked for " + std::to_string(format.width) + "x" + std::to_string(format.height)};
    }
    if (applied) period_ = static_cast<DWORD>(std::llround(kMicrosPerSecond * format.rate.den / format.rate.num));
    // A stream that ran goes on, in the new format or, refused, in the one before.
    if (running) Started();
    return applied;
  }

  Context& context_;
  CaptureSession& session_;
  bool json_;
  bool named_;  // --name gave the description
  CameraStream stream_;
  std::mutex wakeLock_;  // held while the driver's callback wakes the node
  camera::Node* node_ = nullptr;
  std::uint64_t droppedBefore_ = 0;  // what the node dropped, once it is gone
  DWORD period_ = static_cast<DWORD>(kMicrosPerSecond * kDefaultRate.den / kDefaultRate.num);
  std::chrono::steady_clock::time_point lastStatus_;  // when --json last told the frames
};

int RunCamera(Context& context, const CameraText& text) {
  if (!text.args.empty()) return UsageError(context, "camera takes no arguments");
  if (text.name && text.name->empty()) return UsageError(context, "--name takes the camera's name");
  auto options = ReadCaptureOptions(text.capture);
  if (!options) return UsageError(context, options.error().Message());

  // The camera module first, so that a camera that cannot publish stops before the driver loads.
  std::string moduleError;
  auto* cameras = win16::LoadHostModuleObject<camera::CameraModule>(moduleError);
  if (cameras == nullptr) return Fail(context, moduleError);
  StopRequest stop;
  CaptureSession session;
  if (host::Status started = session.Start(context, *options); !started)
    return Fail(context, started.error().Message());
  auto controls = ReadSourceControls(session.ExternalIn());
  if (!controls) return Fail(context, controls.error().Message());
  Camera camera(context, session, text.json, text.name.has_value());
  const camera::NodeDescription description = DescribeNode(text, *controls, session.Format());
  auto node = cameras->Publish(description, camera);
  if (!node) return Fail(context, node.error().Message());
  camera.Attach(node->get());

  host::Status running;
  std::uint32_t told = 0;
  while (!stop.Requested() && running) {
    running = (*node)->Iterate(kIterateMillis);
    if (running) running = camera.Pump();
    if (told == 0 && (*node)->Id() != 0) {
      told = (*node)->Id();
      camera.Tell({{"event", "published"},
                   {"node", told},
                   {"name", description.name},
                   {"description", description.description},
                   {"input", InputName(controls->connector)},
                   {"standard", StandardName(controls->standard)}},
                  "camera \"" + description.description + "\" published as PipeWire node " + std::to_string(told) +
                      " (" + description.name + ")");
    }
  }
  // The node goes first, then the stream ends as a client ends it and the driver closes, saving
  // its settings.
  camera.Attach(nullptr);
  node->reset();
  camera.End();
  int status = running ? stop.ExitStatus() : Fail(context, running.error().Message());
  if (running) context.err << "orvcap: stopped by " << stop.Cause() << ": the camera is gone\n";
  if (host::Status finished = session.Finish(); !finished) status = Fail(context, finished.error().Message());
  return status;
}

}  // namespace

Verb CameraVerb() {
  return {"camera", "publish the card as a PipeWire camera until stopped",
          "[--name TEXT] [--json] [--input composite|svideo] [--standard pal|ntsc|auto] [options]\n\n"
          "Publishes the card as a camera node of the PipeWire daemon of this user (media.class\n"
          "Video/Source, media.role Camera), named for the card and its input (\"ORVCAP Composite\",\n"
          "\"ORVCAP S-Video\"), until SIGINT, SIGTERM or SIGHUP. Its formats are YUY2, NV12 and I420\n"
          "(limited-range BT.601) and the driver's own RGB15, at the capture table's sizes and any\n"
          "size one frame buffer holds, at 1/10 to 1000 frames a second; the format a consumer\n"
          "chooses is set through the driver. The driver's stream runs only while a consumer runs\n"
          "the camera, shared by every consumer, and stops when the last one leaves. Its controls\n"
          "(brightness, contrast, saturation, and input and standard in its params) go through the\n"
          "driver's Video Source dialog, also while video runs, and the driver keeps them as its\n"
          "settings:\n"
          "  pw-cli enum-params NODE Props\n"
          "  pw-cli set-param NODE Props '{ brightness: 200 }'\n"
          "  pw-cli set-param NODE Props '{ params: [ \"input\", 0 ] }'\n"
          "A signal removes the node, ends the stream and closes the driver, which saves its\n"
          "settings; the exit status is then 128 + the signal's number (130 for Ctrl-C). Without a\n"
          "PipeWire daemon, or when it goes away, the exit status is 1.\n\n"
          "  --name TEXT         the camera's name in camera lists (node.description)\n"
          "  --json              one JSON object a line on standard output for each event: the node\n"
          "                      published, a format chosen or refused, the stream started or\n"
          "                      stopped, a control set, and the frames while video runs\n"
          "                      (frames, skips, repeated, dropped); see the README\n"
          "  --input, --standard, --brightness N, --contrast N, --color N   set through the Video\n"
          "                      Source dialog before the camera is published\n" +
              BoardOptionsReference(),
          [](CLI::App& app) -> VerbRun {
            auto text = std::make_shared<CameraText>();
            AddOptionalValue(app, "--name", text->name);
            AddFlag(app, "--json", text->json);
            AddArguments(app, text->args);
            // The source options only: the size and the rate are the consumer's.
            AddOptionalValue(app, "--input", text->capture.input);
            AddOptionalValue(app, "--standard", text->capture.standard);
            AddOptionalValue(app, "--brightness", text->capture.brightness);
            AddOptionalValue(app, "--contrast", text->capture.contrast);
            AddOptionalValue(app, "--color,--colour", text->capture.color);
            return [text](Context& context) { return RunCamera(context, *text); };
          }};
}

}  // namespace tool
