// orvcap capture: a stream from the emulated board through the whole path (runtime, DRIVERPROC,
// the companion's INTERRUPTEVENT, callbacks) into a video file.
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iomanip>
#include <mutex>
#include <ostream>
#include <sstream>

#include "capture_session.h"
#include "tool.h"
#include "win16/clock.h"
#include "win16/frame_events.h"
#include "writers/video_writer.h"

namespace tool {
namespace {

constexpr double kDefaultRate = 15.0;
constexpr double kDefaultSeconds = 5.0;
constexpr int kDefaultBuffers = 4;
// ParseRequest spells this limit and kMaxRate out again as 64 and 1000 in its usage messages, so a
// change here has to be made there too.
constexpr int kMaxBuffers = 64;
constexpr double kMaxRate = 1000.0;
// The longest one Take blocks in real time; the capture loop then comes round to redraw the
// progress and look for a stall even if no buffer came.
constexpr std::chrono::milliseconds kWaitSlice{100};
// A stream that hands back no frame for this long on the platform clock has stalled (under the
// virtual clock too, where the clock moves from frame event to frame event).
constexpr std::uint64_t kStallMicros = 5'000'000;

struct StreamRequest {
  std::string output;
  double rate = kDefaultRate;
  // 0 means no --frames was given; RunCapture then works the count out from the seconds and the
  // rate.
  std::uint64_t frames = 0;
  int buffers = kDefaultBuffers;
};

// Buffers handed back by the driver's callback, taken by the writing thread.
class Handback {
 public:
  // Runs in the driver's callback, so it only queues the pointer under the lock and leaves the
  // file writing to the thread that calls Take. The buffer stays owned by RunCapture.
  void Filled(vfw::FrameBuffer* buffer) {
    std::lock_guard lock(mutex_);
    if (!closed_) filled_.push_back(buffer);
    ready_.notify_one();
  }
  // Stops taking buffers: what the driver hands back from now on (at reset) is not wanted.
  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  // Waits only when nothing is queued. A timeout or a spurious wakeup gives an empty deque, which
  // the caller must accept as "nothing yet".
  std::deque<vfw::FrameBuffer*> Take(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (filled_.empty() && wait.count() > 0) ready_.wait_for(lock, wait);
    std::deque<vfw::FrameBuffer*> taken;
    // Swapping empties the queue in one step, so the caller writes frames without holding the lock
    // and the callback is not kept waiting for the disk.
    taken.swap(filled_);
    return taken;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<vfw::FrameBuffer*> filled_;
  bool closed_ = false;
};

class Progress {
 public:
  Progress(std::ostream& err, std::uint64_t total) : err_(err), total_(total), tty_(isatty(STDERR_FILENO) != 0) {}
  void Show(std::uint64_t frames, DWORD streamMillis) {
    if (!tty_) return;
    auto now = std::chrono::steady_clock::now();
    // Redraws at most ten times a second, but lets the last frame through so that the line ends on
    // the full count.
    if (frames != total_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    // The carriage return without a newline draws over the line before; Done ends it, so that
    // later messages start on a line of their own.
    err_ << "\r  frame " << frames << "/" << total_ << "  stream " << std::fixed << std::setprecision(2)
         << streamMillis / 1000.0 << " s" << std::flush;
  }
  void Done() {
    if (tty_) err_ << "\n";
  }

 private:
  std::ostream& err_;
  std::uint64_t total_;
  bool tty_;
  std::chrono::steady_clock::time_point last_{};
};

bool ParseNumber(const std::string& text, double low, double high, double& value) {
  std::istringstream in(text);
  in >> value;
  // Reaching the end of the text means all of it was the number: "15" passes, while "15fps" and an
  // empty text fail. Both limits are themselves allowed.
  return in && in.eof() && std::isfinite(value) && value >= low && value <= high;
}

// Returns -1 when the arguments are good and otherwise the status of the usage error. The seconds
// stay apart from the request because the rate that turns them into frames may come later on the
// line.
int ParseRequest(Context& context, const std::vector<std::string>& args, StreamRequest& request, bool& secondsGiven,
                 double& seconds) {
  bool framesGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Every option here takes a value, so the arguments are read in pairs and a last word without
    // a partner is an error.
    if (i + 1 >= args.size()) return UsageError(context, a.rfind("--", 0) == 0 || a == "-o" ? a + " needs a value" : "unexpected " + a);
    const std::string& v = args[++i];
    double n = 0;
    if (a == "-o" || a == "--output") {
      request.output = v;
    } else if (a == "--frames") {
      // The number is read as a double, so "1e3" is taken as 1000 frames, and the comparison with
      // its floor refuses 2.5.
      if (!ParseNumber(v, 1, 1e9, n) || n != std::floor(n)) return UsageError(context, "--frames takes a whole number of frames, not " + v);
      request.frames = static_cast<std::uint64_t>(n);
      framesGiven = true;
    } else if (a == "--seconds") {
      if (!ParseNumber(v, 0.001, 1e6, seconds)) return UsageError(context, "--seconds takes a positive number, not " + v);
      secondsGiven = true;
    } else if (a == "--rate") {
      if (!ParseNumber(v, 0.1, kMaxRate, request.rate)) return UsageError(context, "--rate takes frames per second from 0.1 to 1000, not " + v);
    } else if (a == "--buffers") {
      if (!ParseNumber(v, 1, kMaxBuffers, n) || n != std::floor(n)) return UsageError(context, "--buffers takes a whole number from 1 to 64, not " + v);
      request.buffers = static_cast<int>(n);
    } else {
      return UsageError(context, "unknown option " + a);
    }
  }
  if (request.output.empty()) return UsageError(context, "capture needs -o FILE");
  if (framesGiven && secondsGiven) return UsageError(context, "--frames and --seconds cannot be given together");
  return -1;
}

int RunCapture(Context& context) {
  CaptureOptions options;
  std::vector<std::string> rest;
  std::string error;
  if (!ParseCaptureOptions(context.args, options, rest, error)) return UsageError(context, error);
  StreamRequest request;
  bool secondsGiven = false;
  double seconds = kDefaultSeconds;
  if (int status = ParseRequest(context, rest, request, secondsGiven, seconds); status >= 0) return status;
  // The defaults give 5 s * 15 frames/s = 75 frames. A very short time can round to 0, so at least
  // one frame is asked for.
  if (request.frames == 0) request.frames = std::max<std::uint64_t>(1, std::llround(seconds * request.rate));
  // Microseconds a frame, rounded: 15 frames/s gives 66667. The driver and the video file get the
  // same value.
  auto period = static_cast<DWORD>(std::llround(1e6 / request.rate));

  CaptureSession session;
  if (!session.Start(context, options, error)) return Fail(context, error);
  const BITMAPINFOHEADER format = session.Format();

  // These own the buffers; the driver and the handback hold plain pointers to them. Being declared
  // before the stream, they are destroyed after it on each way out.
  std::vector<std::unique_ptr<vfw::FrameBuffer>> buffers;
  for (int i = 0; i < request.buffers; ++i) {
    auto buffer = vfw::FrameBuffer::Allocate(format.biSizeImage);
    if (!buffer) return Fail(context, buffer.error().Message());
    buffers.push_back(std::move(*buffer));
  }
  writers::VideoFormat videoFormat{format.biWidth, format.biHeight, period};
  // Opened before the stream starts, so that an output that cannot be written ends the run before
  // any capture.
  auto writer = writers::VideoWriter::Open(request.output, videoFormat, error);
  if (!writer) return Fail(context, error);

  // The callback below refers to this object, so it has to be declared before the stream and
  // outlive it.
  Handback handback;
  auto stream = session.VideoIn().InitStream(period, [&](const vfw::StreamEvent& event) {
    if (event.message == MM_DRVM_DATA) handback.Filled(event.buffer);
  });
  if (!stream) return Fail(context, stream.error().Message());
  // All the buffers are queued before the start, so the first frames have somewhere to go.
  for (auto& b : buffers) {
    if (auto added = (*stream)->AddBuffer(*b); !added) return Fail(context, added.error().Message());
  }
  if (auto started = (*stream)->Start(); !started) return Fail(context, started.error().Message());

  Progress progress(context.err, request.frames);
  std::uint64_t written = 0;
  DWORD firstTime = 0, lastTime = 0;
  std::uint64_t lastFrame = win16::ClockMicros();
  while (written < request.frames) {
    // On the virtual clock the loop itself moves the time: it jumps to the next frame event and
    // delivers it, then takes what came back without waiting. With no event due the clock could
    // not advance, so that ends the run.
    if (session.Fast()) {
      std::uint64_t next = win16::NextFrameEventMicros();
      if (next == win16::kNoFrameEvent) return Fail(context, "the capture engine gives no frame events");
      win16::SetVirtualClock(next);
      win16::DeliverDueFrameEvents();
    }
    for (vfw::FrameBuffer* buffer : handback.Take(session.Fast() ? std::chrono::milliseconds(0) : kWaitSlice)) {
      const VIDEOHDR& header = buffer->Header();
      // One Take can bring more buffers than are still wanted, and a buffer can come back empty.
      // Neither is written or counted, but both go back to the driver below.
      if (written < request.frames && header.dwBytesUsed > 0) {
        if (!writer->Write(buffer->Frame(), error)) return Fail(context, error);
        if (written == 0) firstTime = header.dwTimeCaptured;
        lastTime = header.dwTimeCaptured;
        ++written;
        lastFrame = win16::ClockMicros();
      }
      // Queued again only after the frame is written and its header read, since from here on the
      // driver may fill the buffer with another frame.
      if (auto added = (*stream)->AddBuffer(*buffer); !added) return Fail(context, added.error().Message());
    }
    auto position = (*stream)->GetPosition();
    progress.Show(written, position ? *position : 0);
    // lastFrame moves only when a frame is written, so buffers that keep coming back empty count
    // as a stall too.
    if (win16::ClockMicros() - lastFrame > kStallMicros) {
      progress.Done();
      return Fail(context, "the stream stalled: no frame came back for " + std::to_string(kStallMicros / 1'000'000) +
                               " s of stream time");
    }
  }
  progress.Done();

  // The position and the skipped count are read before the stream is stopped and reset, so the
  // summary tells of the stream as it ran.
  auto position = (*stream)->GetPosition();
  auto report = (*stream)->GetError();
  (*stream)->Stop();
  handback.Close();
  (*stream)->Reset();
  (*stream)->Fini();
  // Closing can fail as well, so the summary is printed only once the file is complete.
  if (!writer->Close(error)) return Fail(context, error);

  // N frames span N - 1 intervals: 75 frames whose times lie 4933 ms apart give 74 / 4.933 = 15.00
  // frames/s. A single frame has no interval, and the rate is then shown as 0.
  double span = (lastTime - firstTime) / 1000.0;
  std::ostream& out = context.out;
  out << "wrote " << request.output << ": " << written << " frames of " << format.biWidth << "x" << format.biHeight
      << " RGB555 at " << request.rate << " frames/s\n"
      << "frames captured:  " << written << "\n"
      << "frames skipped:   " << (report ? report->skipped : 0) << " (for want of a buffer)\n"
      << "stream time:      " << std::fixed << std::setprecision(3) << (position ? *position : 0) / 1000.0 << " s\n"
      << "effective rate:   " << std::setprecision(2) << (written > 1 && span > 0 ? (written - 1) / span : 0.0)
      << " frames/s\n";
  ReportPlayback(session.Board(), out, context.err);
  return kExitOk;
}

}  // namespace

Verb CaptureVerb() {
  return {"capture", "stream video from the emulated board into a file",
          "-o FILE [--frames N | --seconds S] [--rate FPS] [--buffers N] [options]\n\n"
          "Captures a stream through the driver, paced by the board's frame events, into FILE: AVI\n"
          "(rawvideo RGB555 in a DIB stream) by default, or the container the extension names\n"
          "(.nut, ...). Shows progress on a terminal and ends with a summary.\n\n"
          "  -o, --output FILE   the file to write\n"
          "  --frames N          capture N frames\n"
          "  --seconds S         capture S seconds of video at the rate (default 5)\n"
          "  --rate FPS          frames per second asked of the driver (default 15)\n"
          "  --buffers N         frame buffers queued to the driver (default 4)\n" +
              CaptureOptionsHelp(),
          RunCapture};
}

}  // namespace tool
