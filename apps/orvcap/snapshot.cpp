// orvcap snapshot: one frame with DVM_FRAME, written as BMP or PNG.
#include <ostream>

#include "capture_session.h"
#include "output_guard.h"
#include "tool.h"
#include "writers/image_writer.h"

namespace tool {
namespace {

// Usage checks all come before the session starts, so a bad command line exits with kExitUsage
// without starting a capture. After that, each failing step returns through Fail, and the image is
// written only once a frame has been taken.
int RunSnapshot(Context& context) {
  CaptureOptions options;
  std::vector<std::string> rest;
  std::string error;
  if (!ParseCaptureOptions(context.args, options, rest, error)) return UsageError(context, error);
  std::string output;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // The value is consumed with its option, so a later -o replaces an earlier one. A trailing -o
    // fails the bound: with rest = {"-o"}, i + 1 is 1, not below 1, and the message becomes "-o
    // needs a value".
    if ((rest[i] == "-o" || rest[i] == "--output") && i + 1 < rest.size()) {
      output = rest[++i];
    } else {
      return UsageError(context, rest[i] == "-o" || rest[i] == "--output" ? rest[i] + " needs a value"
                                                                          : "unknown option " + rest[i]);
    }
  }
  if (output.empty()) return UsageError(context, "snapshot needs -o FILE");
  if (writers::ImageKindOf(output) == writers::ImageKind::Unknown) {
    return UsageError(context, "snapshot writes .bmp or .png files, not " + output);
  }
  if (host::Status own = RefuseOutputOfTheRun(context, output); !own) return UsageError(context, own.error().Message());

  CaptureSession session;
  if (host::Status started = session.Start(context, options); !started) return Fail(context, started.error().Message());
  // Read after Start, which receives the options; the buffer size and the image's dimensions both
  // come from this header.
  const BITMAPINFOHEADER& format = session.Format();
  auto buffer = vfw::FrameBuffer::Allocate(format.biSizeImage);
  if (!buffer) return Fail(context, buffer.error().Message());
  if (auto frame = session.VideoIn().Frame(**buffer); !frame) return Fail(context, frame.error().Message());
  if (host::Status written = writers::WriteImage(output, format.biWidth, format.biHeight, (*buffer)->Frame());
      !written) {
    return Fail(context, written.error().Message());
  }
  context.out << "wrote " << output << ": " << format.biWidth << "x" << format.biHeight << " RGB555 frame\n";
  // A signal warning goes to the error stream only and leaves the exit status alone.
  if (std::string warning = session.SignalWarning(); !warning.empty()) {
    context.err << "orvcap: warning: " << warning << "\n";
  }
  // A failure here still makes the run exit with kExitError, although the image is already written
  // and reported.
  if (host::Status finished = session.Finish(); !finished) return Fail(context, finished.error().Message());
  return kExitOk;
}

}  // namespace

Verb SnapshotVerb() {
  return {"snapshot", "take one frame and write it as BMP or PNG",
          "-o FILE.bmp|FILE.png [options]\n\n"
          "Takes one frame with DVM_FRAME and writes it by the file's extension.\n\n"
          "  -o, --output FILE   the image to write\n" +
              CaptureOptionsHelp(),
          RunSnapshot};
}

}  // namespace tool
