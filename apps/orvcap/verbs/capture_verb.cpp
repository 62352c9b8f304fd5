// orvcap capture: a stream from the emulated board through the whole path (runtime, DRIVERPROC,
// the companion's INTERRUPTEVENT, callbacks) into a video file.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <memory>
#include <ostream>
#include <sstream>

#include "capture_options.h"
#include "client/capture_session.h"
#include "client/output_guard.h"
#include "client/stream_client.h"
#include "client/stream_handback.h"
#include "command_line.h"
#include "frame_rate.h"
#include "host/counted.h"
#include "json_output.h"
#include "numbers.h"
#include "progress_line.h"
#include "settings_changes.h"
#include "stop_request.h"
#include "tool.h"
#include "win16/host/host_module.h"
#include "win16/mmsystem/clock.h"
#include "writers/media_writers.h"
#include "writers/video_files.h"

namespace tool {
namespace {

constexpr double kDefaultRate = 15.0;
constexpr double kDefaultSeconds = 5.0;
constexpr int kDefaultBuffers = 4;
constexpr int kMaxBuffers = 64;
constexpr double kMinSeconds = 0.001, kMaxSeconds = 1e6;
constexpr std::chrono::milliseconds kWaitSlice{100};
constexpr std::uint64_t kMicrosPerSecond = 1'000'000;

struct StreamRequest {
  std::string output;
  writers::VideoEncoding encoding;
  double rate = kDefaultRate;
  std::uint64_t frames = 0;
  int buffers = kDefaultBuffers;
  bool json = false;  // the summary as one JSON object
};

// The capture verb's own options as given on the command line.
struct CaptureText {
  std::string output;
  std::optional<std::string> frames, seconds, rate, buffers, format, codec, pixelFormat;
  std::vector<std::string> codecOptions;
  bool json = false;
  std::vector<std::string> args;
  CaptureOptionsText capture;
};

// The encoder option that names a pixel format as ffmpeg's command line does; --pix-fmt sets it.
constexpr const char* kPixelFormatOption = "pix_fmt";

// How the frames are stored: the container, the codec, its KEY=VALUE options and pixel format.
host::Expected<writers::VideoEncoding> ReadEncoding(const CaptureText& text) {
  writers::VideoEncoding encoding;
  if (text.format && text.format->empty()) return host::Error{"--format takes a container's name (ffmpeg -muxers)"};
  encoding.container = text.format.value_or("");
  encoding.codec = text.codec.value_or("");
  for (const std::string& option : text.codecOptions) {
    std::size_t equals = option.find('=');
    if (equals == 0 || equals == std::string::npos) {
      return host::Error{"--codec-option takes KEY=VALUE, not " + option};
    }
    if (option.substr(0, equals) == kPixelFormatOption) {
      return host::Error{"--codec-option " + option + ": the pixel format is --pix-fmt " + option.substr(equals + 1)};
    }
    encoding.options.emplace_back(option.substr(0, equals), option.substr(equals + 1));
  }
  if (!encoding.options.empty() && writers::KeepsDibBytes(encoding)) {
    return host::Error{"--codec-option sets an encoder's option: give --codec NAME (the driver's own bytes take none)"};
  }
  if (text.pixelFormat) {
    if (writers::KeepsDibBytes(encoding)) {
      return host::Error{
          "--pix-fmt sets an encoder's pixel format: give --codec NAME (the driver's own bytes are RGB555)"};
    }
    encoding.pixelFormat = *text.pixelFormat;
  }
  return encoding;
}

// Whether `output` is a URL (SCHEME://...), which the tool does not write: libavformat's network
// outputs are not files to finish and put in place.
bool IsUrl(const std::string& output) {
  const std::size_t colon = output.find("://");
  if (colon == std::string::npos || colon == 0 || std::isalpha(static_cast<unsigned char>(output[0])) == 0) {
    return false;
  }
  return std::all_of(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
  });
}

// The stream asked for, checked as usage.
host::Expected<StreamRequest> ReadRequest(const CaptureText& text) {
  StreamRequest request;
  if (text.rate) {
    auto rate = ParseNumber(*text.rate, NumberRule<double>{"--rate", kMinRate, kMaxRate, "frames per second"});
    if (!rate) return rate.error();
    request.rate = *rate;
  }
  if (text.buffers) {
    auto buffers = ParseNumber(*text.buffers, NumberRule<std::int64_t>{"--buffers", 1, kMaxBuffers});
    if (!buffers) return buffers.error();
    request.buffers = static_cast<int>(*buffers);
  }
  double seconds = kDefaultSeconds;
  if (text.frames) {
    auto frames =
        ParseNumber(*text.frames, NumberRule<std::int64_t>{"--frames", 1, kMaxFrameCount, "a whole number of frames"});
    if (!frames) return frames.error();
    request.frames = static_cast<std::uint64_t>(*frames);
  }
  if (text.seconds) {
    auto given = ParseNumber(*text.seconds, NumberRule<double>{"--seconds", kMinSeconds, kMaxSeconds, "seconds"});
    if (!given) return given.error();
    seconds = *given;
  }
  if (!text.args.empty()) return host::Error{"unexpected argument " + text.args.front()};
  auto encoding = ReadEncoding(text);
  if (!encoding) return encoding.error();
  request.encoding = std::move(*encoding);
  request.output = text.output;
  request.json = text.json;
  if (request.output.empty()) return host::Error{"capture needs -o FILE"};
  if (IsUrl(request.output)) {
    return host::Error{"-o takes a file or -, not the URL " + request.output +
                       " (pipe -o - into a program that sends it)"};
  }
  // The video's bytes would be shown as text and could set the terminal's modes.
  if (request.output == writers::kStandardOutput && isatty(STDOUT_FILENO) != 0) {
    return host::Error{"standard output is a terminal: give -o FILE or pipe it"};
  }
  if (text.frames && text.seconds) return host::Error{"--frames and --seconds cannot be given together"};
  if (!text.frames) request.frames = std::max<std::uint64_t>(1, std::llround(seconds * request.rate));
  return request;
}

// How the frame loop ended.
struct StreamRun {
  enum class Ending { AllFrames, Stopped, ReaderClosed, WriteFailed, Failed };
  Ending ending = Ending::AllFrames;
  std::string error;
  DWORD firstTime = 0, lastTime = 0;  // dwTimeCaptured of the first and the last frame written
  std::uint64_t skipped = 0;          // frames skipped, as the progress line asked the stream
};

// Takes the frames the stream hands back into the writer until the frames asked for are in, a
// stop is asked for, a write fails, or the stream fails or stalls.
StreamRun TakeFrames(client::CaptureSession& session, vfw::Stream& stream, client::Handback& handback,
                     writers::VideoOutput& writer, const StreamRequest& request, DWORD period, StopRequest& stop,
                     ProgressLine& progress, DWORD frameBytes) {
  StreamRun run;
  auto end = [&](StreamRun::Ending ending, std::string error) {
    run.ending = ending;
    run.error = std::move(error);
    return run;
  };
  std::uint64_t lastFrame = win16::ClockMicros();
  const std::uint64_t stall = client::StallMicros(period);
  std::vector<vfw::FrameBuffer*> taken;
  taken.reserve(request.buffers);  // room for every buffer, as the handback's own list has
  while (writer.FramesWritten() < request.frames) {
    if (stop.Requested()) return end(StreamRun::Ending::Stopped, "");
    if (session.Fast() && !client::DeliverNextFrameEvent()) {
      return end(StreamRun::Ending::Failed, "the capture engine gives no frame events");
    }
    handback.Take(taken, session.Fast() ? std::chrono::milliseconds(0) : kWaitSlice);
    for (vfw::FrameBuffer* buffer : taken) {
      const VIDEOHDR& header = buffer->Header();
      if (run.ending == StreamRun::Ending::AllFrames && writer.FramesWritten() < request.frames &&
          header.dwBytesUsed > 0) {
        if (host::Status written = writer.Write(buffer->Frame(), header.dwTimeCaptured); !written) {
          if (writer.ReaderClosed()) return end(StreamRun::Ending::ReaderClosed, "");
          return end(StreamRun::Ending::WriteFailed, written.error().Message());
        }
        if (writer.FramesWritten() == 1) run.firstTime = header.dwTimeCaptured;
        run.lastTime = header.dwTimeCaptured;
        lastFrame = win16::ClockMicros();
      }
      if (auto added = stream.AddBuffer(*buffer); !added)
        return end(StreamRun::Ending::Failed, added.error().Message());
    }
    if (progress.Due() || writer.FramesWritten() == request.frames) {
      auto position = stream.GetPosition();
      if (auto report = stream.GetError()) run.skipped += report->skipped;
      progress.Show({writer.FramesWritten(), request.frames, position ? *position : 0, run.skipped,
                     writer.FramesWritten() * frameBytes});
    }
    if (win16::ClockMicros() - lastFrame > stall) {
      return end(StreamRun::Ending::Failed, client::StallError(stall));
    }
  }
  return run;
}

// What the stream told when it ended.
struct StreamEnd {
  std::optional<DWORD> position;  // the stream time in milliseconds
  DWORD skipped = 0;              // frames skipped for want of a buffer
};

// The rate the frames written make of the stream time they took. Each frame stands for one frame
// period of the stream, counted from the stream's start: the period its capture time falls in or
// ends (a picture is the source frame completed last, so its time may lie up to one source frame
// before the period it is taken for). The time taken ends with the last frame's period.
double EffectiveRate(std::uint64_t written, const StreamRun& run, DWORD period) {
  if (written == 0 || period == 0) return 0.0;
  const double periodMillis = period / 1000.0;
  const double lastPeriod = std::ceil(run.lastTime / periodMillis);
  return static_cast<double>(written) / ((lastPeriod + 1) * periodMillis / 1000.0);
}

// Standard output takes the video: what the verb tells goes to standard error.
bool ToStandardOutput(const StreamRequest& request) { return request.output == writers::kStandardOutput; }
std::ostream& Told(Context& context, const StreamRequest& request) {
  return ToStandardOutput(request) ? context.err : context.out;
}

// The rate the file gives, and why it is not the one asked for when it is not.
std::string FileRateText(const StreamRequest& request, writers::FrameRate fileRate) {
  std::ostringstream asked;
  asked << request.rate;
  const writers::FrameRate fraction = RateFraction(request.rate);
  if (fraction.num == fileRate.num && fraction.den == fileRate.den) return asked.str() + " frames/s";
  return DecimalText(fileRate) + " frames/s (" + asked.str() + " asked: " + (IsPalRate(fileRate) ? "PAL" : "NTSC") +
         " gives no more)";
}

void PrintSummary(Context& context, const StreamRequest& request, const BITMAPINFOHEADER& format, std::uint64_t written,
                  const StreamRun& run, const StreamEnd& end, DWORD period, writers::FrameRate fileRate,
                  const std::string& stoppedBy) {
  const std::uint64_t skipped = run.skipped + end.skipped;
  const double rate = EffectiveRate(written, run, period);
  if (request.json) {
    // The video may go to standard output: the summary then goes to standard error.
    WriteJson(Told(context, request),
              {{"output", request.output},
               {"frames", written},
               {"frames_asked", request.frames},
               {"width", format.biWidth},
               {"height", format.biHeight},
               {"pixel_format", "RGB555"},
               {"image_bytes", format.biSizeImage},
               {"rate", request.rate},
               {"file_rate", FractionText(fileRate)},
               {"frames_skipped", skipped},
               {"stream_seconds", end.position ? nlohmann::json(*end.position / 1000.0) : nlohmann::json(nullptr)},
               {"effective_rate", rate},
               {"complete", run.ending == StreamRun::Ending::AllFrames},
               {"stopped_by", stoppedBy.empty() ? nlohmann::json(nullptr) : nlohmann::json(stoppedBy)}});
    return;
  }
  std::ostream& out = Told(context, request);
  out << "wrote " << request.output << ": " << host::Counted(written, "frame") << " of " << format.biWidth << "x"
      << format.biHeight << " RGB555 at " << FileRateText(request, fileRate) << "\n"
      << "frames captured:  " << written << "\n"
      << "frames skipped:   " << skipped << " (for want of a buffer)\n"
      << "stream time:      " << std::fixed << std::setprecision(3) << end.position.value_or(0) / 1000.0 << " s\n"
      << "effective rate:   " << std::setprecision(2) << rate << " frames/s\n";
}

// The stream at `period`, its callback handing the filled buffers back, with `buffers` queued and
// started.
host::Expected<std::unique_ptr<vfw::Stream>> StartStream(vfw::Channel& videoIn, DWORD period,
                                                         client::Handback& handback,
                                                         std::vector<std::unique_ptr<vfw::FrameBuffer>>& buffers) {
  std::unique_ptr<vfw::Stream> stream;
  if (host::Status queued = client::InitStreamWithBuffers(videoIn, period, handback, buffers, {}, stream); !queued) {
    return queued.error();
  }
  if (auto started = stream->Start(); !started) return host::Error{started.error().Message()};
  return stream;
}

// What the stream tells at its end, then the stream ended as a client ends it, however the frame
// loop ended.
StreamEnd TellAndEndStream(std::unique_ptr<vfw::Stream>& stream, client::Handback& handback) {
  StreamEnd end;
  if (auto position = stream->GetPosition()) end.position = *position;
  if (auto report = stream->GetError()) end.skipped = report->skipped;
  client::EndStream(stream, handback);
  return end;
}

// The reader of the pipe quit: the capture ends there, as a stop that needs no exit status.
int EndForClosedPipe(Context& context, writers::VideoOutput& writer) {
  const std::uint64_t written = writer.FramesWritten();
  writer.Discard();
  context.err << "orvcap: note: the reader of the output closed it: the capture ended after "
              << host::Counted(written, "frame") << "\n";
  return kExitOk;
}

// A capture that got no frame, or whose stream failed, leaves the file as it was.
int DiscardFile(Context& context, const StreamRequest& request, writers::VideoOutput& writer, const StreamRun& run,
                StopRequest& stop) {
  writer.Discard();
  const std::string untouched = "; " + request.output + " is left as it was";
  if (run.ending != StreamRun::Ending::Stopped) return Fail(context, run.error + untouched);
  context.err << "orvcap: stopped by " << stop.Cause() << " before the first frame" << untouched << "\n";
  return stop.ExitStatus();
}

// Finishes the file with the frames written and tells how the capture went: the frames counted
// are those the finished file holds.
int KeepFile(Context& context, const StreamRequest& request, const BITMAPINFOHEADER& format,
             writers::VideoOutput& writer, const StreamRun& run, const StreamEnd& end, StopRequest& stop,
             const board::Board& board, DWORD period, writers::FrameRate fileRate) {
  host::Status finished = writer.Close();
  const std::uint64_t written = writer.FramesInFile();
  // Frames an encoder held when the file refused one are not in it: the time taken ends with the
  // last frame the file holds.
  StreamRun inFile = run;
  if (written < writer.FramesWritten()) inFile.lastTime = writer.LastCapturedInFile().value_or(run.lastTime);
  PrintSummary(context, request, format, written, inFile, end, period, fileRate,
               run.ending == StreamRun::Ending::Stopped ? stop.Cause() : "");
  client::ReportPlayback(board, request.json || ToStandardOutput(request) ? context.err : context.out, context.err);
  int status = kExitOk;
  if (run.ending == StreamRun::Ending::WriteFailed) {
    status = Fail(context, run.error + "; " + request.output + " is incomplete: it holds the " +
                               host::Counted(written, "frame") + " written before");
  }
  if (!finished) status = Fail(context, finished.error().Message());
  if (run.ending == StreamRun::Ending::Stopped) {
    context.err << "orvcap: stopped by " << stop.Cause() << ": " << request.output << " holds the "
                << host::Counted(written, "frame") << " captured\n";
    if (status == kExitOk) status = stop.ExitStatus();
  }
  return status;
}

// The most the capture puts in its file: the frames asked for, each after at most a stall's
// worth of the file's periods skipped (a longer wait for a frame than the stall at the driver's
// `period` ends the capture).
writers::FrameBudget FileBudget(const StreamRequest& request, DWORD period, writers::FrameRate fileRate) {
  const auto num = static_cast<std::uint64_t>(fileRate.num), den = static_cast<std::uint64_t>(fileRate.den);
  const std::uint64_t mostSkipped = client::StallMicros(period) * num / (kMicrosPerSecond * den) + 1;
  return {request.frames, request.frames * (mostSkipped + 1)};
}

// Captures the stream asked for into its file: the exit status.
int Capture(Context& context, const client::CaptureOptions& options, const StreamRequest& request) {
  auto period = static_cast<DWORD>(std::llround(1e6 / request.rate));

  // The media writers module first where the file needs it, so that a capture that cannot write
  // stops before the driver loads. A rawvideo AVI is the tool's own to write, unless its frames
  // turn out too many for it (OpenVideoFile then loads the module); it takes no pixel format.
  if (!writers::OwnAviCovers(request.output, request.encoding)) {
    std::string mediaError;
    auto* media = win16::LoadHostModuleObject<writers::MediaWriters>(mediaError);
    if (media == nullptr) return Fail(context, mediaError);
    if (host::Status pixels = media->CheckPixelFormat(request.encoding); !pixels) {
      return UsageError(context, pixels.error().Message());
    }
  }
  StopRequest stop(StopRequest::Keys::Terminal);
  client::CaptureSession session;
  if (host::Status started = session.Start(context, options); !started) return Fail(context, started.error().Message());
  const BITMAPINFOHEADER format = session.Format();
  auto buffers = client::AllocateFrameBuffers(request.buffers, format.biSizeImage, "--buffers");
  if (!buffers) return Fail(context, buffers.error().Message());
  auto sourceRate = StandardRate(session.ExternalIn());
  if (!sourceRate) return Fail(context, sourceRate.error().Message());
  const writers::FrameRate fileRate = FileRate(request.rate, *sourceRate);
  auto writer = writers::OpenVideoFile(request.output, {format.biWidth, format.biHeight, fileRate}, request.encoding,
                                       FileBudget(request, period, fileRate));
  if (!writer) return Fail(context, writer.error().Message());
  client::Handback handback(buffers->size());
  auto stream = StartStream(session.VideoIn(), period, handback, *buffers);
  if (!stream) return Fail(context, stream.error().Message());

  ProgressLine progress(context.err, isatty(STDERR_FILENO) != 0, session.Fast());
  StreamRun run =
      TakeFrames(session, **stream, handback, **writer, request, period, stop, progress, format.biSizeImage);
  progress.Done();
  std::string signalWarning = session.SignalWarning("--standard auto");
  StreamEnd end = TellAndEndStream(*stream, handback);
  // A file that refused a frame holds what it took already: an encoder's frames still held are
  // dropped, so a file that took none is not kept.
  const bool frames =
      run.ending == StreamRun::Ending::WriteFailed ? (*writer)->FramesInFile() > 0 : (*writer)->FramesWritten() > 0;
  int status = run.ending == StreamRun::Ending::ReaderClosed ? EndForClosedPipe(context, **writer)
               : frames && run.ending != StreamRun::Ending::Failed
                   ? KeepFile(context, request, format, **writer, run, end, stop, session.Board(), period, fileRate)
                   : DiscardFile(context, request, **writer, run, stop);
  if (!signalWarning.empty()) context.err << "orvcap: warning: " << signalWarning << "\n";
  if (host::Status finished = session.Finish(); !finished) status = Fail(context, finished.error().Message());
  NoteSavedSettings(context.err, session.SavedChanges());
  return status;
}

int RunCapture(Context& context, const CaptureText& text) {
  auto options = ReadCaptureOptions(text.capture);
  if (!options) return UsageError(context, options.error().Message());
  auto request = ReadRequest(text);
  if (!request) return UsageError(context, request.error().Message());
  if (host::Status own =
          ToStandardOutput(*request) ? host::Status{} : client::RefuseOutputOfTheRun(context, request->output);
      !own) {
    return UsageError(context, own.error().Message());
  }
  return Capture(context, *options, *request);
}

}  // namespace

Verb CaptureVerb() {
  return {"capture", "stream video from the emulated board into a file",
          "-o FILE [--frames N | --seconds S] [--rate FPS] [--buffers N] [--format NAME]\n"
          "       [--codec NAME [--pix-fmt NAME] [--codec-option KEY=VALUE]...] [options]\n\n"
          "Captures a stream through the driver, paced by the board's frame events, into FILE: AVI\n"
          "(rawvideo RGB555 in a DIB stream) by default, or the container the extension names (.nut,\n"
          ".mkv, .mp4, .mov, ...). -o - writes NUT to standard output, for a pipe into ffmpeg or\n"
          "ffplay (standard output on a terminal is refused); the summary then goes to standard\n"
          "error, and a reader that quits ends the capture (exit status 0). Standard output and pipes\n"
          "are written as a stream: a container that must seek back in its file (avi, mp4, mov) is\n"
          "refused there; nut, matroska and mpegts stream. The file gives the rate asked for (29.97\n"
          "as 30000/1001), or the standard's own (25 for PAL, 30000/1001 for NTSC) when as much or\n"
          "more is asked, the driver giving at most a frame a frame event; each frame keeps its\n"
          "capture time on that rate's grid: the frames the driver skipped are gaps. Shows progress\n"
          "on a terminal and ends with a summary. FILE is replaced only by a capture that got frames.\n"
          "Ctrl-C (SIGINT), SIGTERM, SIGHUP or q typed on the terminal stop the capture early: the\n"
          "stream is stopped, FILE finished with the frames captured and the exit status is 128 + the\n"
          "signal's number (130 for Ctrl-C), 0 for q; a second signal ends at once. When FILE cannot\n"
          "take a frame (a full disk), it is finished with the frames before and the exit status is\n"
          "1.\n\n"
          "  -o, --output FILE   the file to write, or - (standard output); not a URL\n"
          "  --frames N          capture N frames\n"
          "  --seconds S         capture S seconds of video at the rate (default 5)\n"
          "  --rate FPS          frames per second asked of the driver (default 15)\n"
          "  --buffers N         frame buffers queued to the driver (default 4)\n"
          "  --format NAME       the libavformat container (nut, matroska, avi, mp4, ...)\n"
          "  --codec NAME        the libavcodec encoder: rawvideo (default: the driver's own bytes),\n"
          "                      ffv1 (lossless), h264, mpeg4, ...\n"
          "  --pix-fmt NAME      the encoder's pixel format (ffmpeg -pix_fmts); by default the one\n"
          "                      players take: yuv420p from a lossy encoder (yuvj420p from mjpeg;\n"
          "                      a size of odd width or height keeps all of the colour), the\n"
          "                      format that keeps most of RGB555 from a lossless one (ffv1)\n"
          "  --codec-option KEY=VALUE  an option of the encoder --codec names (again for more)\n"
          "  --json              the summary as one JSON object (on standard error when the video\n"
          "                      goes to standard output); see the README\n" +
              CaptureOptionsHelp(),
          [](CLI::App& app) -> VerbRun {
            auto text = std::make_shared<CaptureText>();
            AddFileOption(app, "-o,--output", text->output, "the output");
            AddOptionalValue(app, "--frames", text->frames);
            AddOptionalValue(app, "--seconds", text->seconds);
            AddOptionalValue(app, "--rate", text->rate);
            AddOptionalValue(app, "--buffers", text->buffers);
            AddOptionalValue(app, "--format", text->format);
            AddOptionalValue(app, "--codec", text->codec);
            AddOptionalValue(app, "--pix-fmt", text->pixelFormat);
            AddRepeatedValue(app, "--codec-option", text->codecOptions);
            AddFlag(app, "--json", text->json);
            AddArguments(app, text->args);
            DefineCaptureOptions(app, text->capture);
            return [text](Context& context) { return RunCapture(context, *text); };
          }};
}

}  // namespace tool
