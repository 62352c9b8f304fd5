// orvcap snapshot: one frame with DVM_FRAME, written as BMP or PNG.
#include <memory>
#include <ostream>

#include "capture_options.h"
#include "client/capture_session.h"
#include "client/output_guard.h"
#include "command_line.h"
#include "json_output.h"
#include "settings_changes.h"
#include "tool.h"
#include "win16/host/host_module.h"
#include "writers/image_writer.h"
#include "writers/png_module.h"

namespace tool {
namespace {

// The snapshot verb's options as given on the command line.
struct SnapshotText {
  std::string output;
  bool json = false;
  // Arguments that belong to no option are collected here, so that RunSnapshot can refuse the
  // first of them by name.
  std::vector<std::string> args;
  CaptureOptionsText capture;
};

// Wrong input on the command line ends in UsageError, and a failure of the work itself in Fail.
// The checks on the text come first, so a bad command line stops before a session starts.
int RunSnapshot(Context& context, const SnapshotText& text) {
  auto options = ReadCaptureOptions(text.capture);
  if (!options) return UsageError(context, options.error().Message());
  if (!text.args.empty()) return UsageError(context, "unexpected argument " + text.args.front());
  const std::string& output = text.output;
  if (output.empty()) return UsageError(context, "snapshot needs -o FILE");
  // Refusing an unknown kind here means that WriteImage below is only reached for a BMP or PNG
  // name.
  if (writers::ImageKindOf(output) == writers::ImageKind::Unknown) {
    return UsageError(context, "snapshot writes .bmp or .png files, not " + output);
  }
  if (host::Status own = client::RefuseOutputOfTheRun(context, output); !own)
    return UsageError(context, own.error().Message());
  // A PNG file needs the PNG encoder's module: loaded first, so that a snapshot that cannot write
  // stops before the driver loads.
  if (writers::ImageKindOf(output) == writers::ImageKind::Png) {
    std::string error;
    // Only whether the load worked matters here: the object is not kept, and `error` holds the
    // reason when it is null.
    if (win16::LoadHostModuleObject<writers::PngEncoder>(error) == nullptr) return Fail(context, error);
  }

  // Each early return below skips Finish and leaves the session to its destructor.
  client::CaptureSession session;
  if (host::Status started = session.Start(context, *options); !started)
    return Fail(context, started.error().Message());
  // Read after Start has succeeded. The header's image size sets the buffer's size: a 320x240
  // frame at two bytes a pixel takes 320 * 2 * 240 = 153600 bytes.
  const BITMAPINFOHEADER& format = session.Format();
  auto buffer = vfw::FrameBuffer::Allocate(format.biSizeImage);
  if (!buffer) return Fail(context, buffer.error().Message());
  if (auto frame = session.VideoIn().Frame(**buffer); !frame) return Fail(context, frame.error().Message());
  if (host::Status written = writers::WriteImage(output, format.biWidth, format.biHeight, (*buffer)->Frame());
      !written) {
    return Fail(context, written.error().Message());
  }
  // Reported only once the image is written. Finish can still fail after this, so the exit code
  // decides whether the run succeeded.
  if (text.json) {
    WriteJson(context.out, {{"output", output},
                            {"width", format.biWidth},
                            {"height", format.biHeight},
                            {"pixel_format", "RGB555"},
                            {"image_bytes", format.biSizeImage}});
  } else {
    context.out << "wrote " << output << ": " << format.biWidth << "x" << format.biHeight << " RGB555 frame\n";
  }
  // The warning goes to the error stream, which keeps the JSON on the output stream whole, and it
  // leaves the exit code alone.
  if (std::string warning = session.SignalWarning("--standard auto"); !warning.empty()) {
    context.err << "orvcap: warning: " << warning << "\n";
  }
  // If Finish fails, the saved settings are not noted, but the image already written stays.
  if (host::Status finished = session.Finish(); !finished) return Fail(context, finished.error().Message());
  NoteSavedSettings(context.err, session.SavedChanges());
  return kExitOk;
}

}  // namespace

Verb SnapshotVerb() {
  return {"snapshot", "take one frame and write it as BMP or PNG",
          "-o FILE.bmp|FILE.png [options]\n\n"
          "Takes one frame with DVM_FRAME and writes it by the file's extension.\n\n"
          "  -o, --output FILE   the image to write\n"
          "  --json              what was written as one JSON object (see the README)\n" +
              CaptureOptionsHelp(),
          [](CLI::App& app) -> VerbRun {
            // Parsing fills these fields after this lambda has returned, so the returned function
            // shares ownership and keeps them alive until the verb runs.
            auto text = std::make_shared<SnapshotText>();
            AddFileOption(app, "-o,--output", text->output, "the output");
            AddArguments(app, text->args);
            AddFlag(app, "--json", text->json);
            DefineCaptureOptions(app, text->capture);
            return [text](Context& context) { return RunSnapshot(context, *text); };
          }};
}

}  // namespace tool
