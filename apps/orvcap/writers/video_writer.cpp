#include "writers/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/rational.h>
}

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "writers/output_file.h"

namespace writers {
namespace {

constexpr int kBytesPerPixel = 2;
constexpr int kMicrosPerSecond = 1'000'000;
constexpr int kIoBufferSize = 1 << 16;
// Room kept for what a container adds to a frame (chunk header, padding, a sync point) and for
// what finishing the file adds (see TrailerRoom).
constexpr std::int64_t kChunkRoom = 64;
constexpr std::int64_t kTrailerRoomFixed = 4096;
constexpr std::int64_t kTrailerRoomPerFrame = 64;
constexpr std::size_t kLogLineSize = 1024;

// The library's last error message on this thread: the library logs on the thread that calls it.
thread_local std::string lastLibraryError;

// Keeps the library's error messages for our own error lines instead of printing them; the rest
// of its log is dropped.
void KeepLibraryError(void*, int level, const char* format, std::va_list args) {
  if (level > AV_LOG_ERROR) return;
  char text[kLogLineSize];
  std::vsnprintf(text, sizeof text, format, args);
  // A message can come in pieces; a new one starts after a newline.
  if (!lastLibraryError.empty() && lastLibraryError.back() == '\n') lastLibraryError.clear();
  lastLibraryError += text;
}

void QuietLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(KeepLibraryError); });
  lastLibraryError.clear();
}

// The library's reason for `code`: its last error message when there is one, with the code's text.
std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  std::string message;
  for (char c : lastLibraryError) {
    if (c == '\n' || c == '\r') c = ' ';
    if (c != ' ' || (!message.empty() && message.back() != ' ')) message += c;
  }
  while (!message.empty() && message.back() == ' ') message.pop_back();
  lastLibraryError.clear();
  return message.empty() ? std::string(text) : message + " (" + text + ")";
}

bool EndsWith(const std::string& s, const char* suffix) {
  std::size_t n = std::strlen(suffix);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

// An output context for `path` with one rawvideo RGB555 stream of `format`; the file is not
// opened.
host::Expected<AVFormatContext*> NewContext(const std::string& path, const AVOutputFormat* container,
                                            const VideoFormat& format, bool bottomUp, AVStream*& stream) {
  AVFormatContext* context = nullptr;
  int rc = avformat_alloc_output_context2(&context, container, nullptr, path.c_str());
  if (rc < 0 || context == nullptr) return host::Error{"cannot write " + path + ": " + AvError(rc)};
  stream = avformat_new_stream(context, nullptr);
  if (stream == nullptr) {
    avformat_free_context(context);
    return host::Error{"cannot add a video stream"};
  }
  AVRational period{static_cast<int>(format.microSecPerFrame), kMicrosPerSecond};
  av_reduce(&period.num, &period.den, period.num, period.den, INT32_MAX);
  stream->time_base = period;
  stream->avg_frame_rate = av_inv_q(period);
  stream->r_frame_rate = av_inv_q(period);
  AVCodecParameters* p = stream->codecpar;
  p->codec_type = AVMEDIA_TYPE_VIDEO;
  p->codec_id = AV_CODEC_ID_RAWVIDEO;
  p->codec_tag = 0;  // in AVI: BI_RGB, a plain DIB
  p->format = AV_PIX_FMT_RGB555LE;
  p->width = format.width;
  p->height = std::abs(format.height);
  p->bits_per_coded_sample = 16;
  if (bottomUp) {
    // Tells the AVI muxer that the rows stand bottom-up, so that it writes a positive height.
    static constexpr char kBottomUp[] = "BottomUp";
    p->extradata = static_cast<std::uint8_t*>(av_mallocz(sizeof kBottomUp + AV_INPUT_BUFFER_PADDING_SIZE));
    if (p->extradata == nullptr) {
      avformat_free_context(context);
      return host::Error{"out of memory"};
    }
    std::memcpy(p->extradata, kBottomUp, sizeof kBottomUp);
    p->extradata_size = sizeof kBottomUp;
  }
  return context;
}

// Whether the container takes the stream: its header written to memory, so that a refused
// combination is found before the file is created.
host::Status ContainerTakes(const std::string& path, const AVOutputFormat* container, const VideoFormat& format,
                            bool bottomUp) {
  AVStream* stream = nullptr;
  auto made = NewContext(path, container, format, bottomUp, stream);
  if (!made) return made.error();
  AVFormatContext* context = *made;
  int rc = avio_open_dyn_buf(&context->pb);
  if (rc >= 0) {
    rc = avformat_write_header(context, nullptr);
    std::uint8_t* header = nullptr;
    avio_close_dyn_buf(context->pb, &header);
    av_free(header);
    context->pb = nullptr;
  }
  avformat_free_context(context);
  if (rc < 0) return host::Error{"cannot write " + path + ": " + AvError(rc)};
  return {};
}

}  // namespace

std::size_t DibStride(int width) { return (static_cast<std::size_t>(width) * kBytesPerPixel + 3) / 4 * 4; }

struct VideoWriter::State {
  std::string path;
  std::unique_ptr<OutputFile> file;
  std::string ioError;  // why the file refused a write, in the system's words
  AVFormatContext* context = nullptr;
  AVIOContext* io = nullptr;
  AVStream* stream = nullptr;
  AVRational period{1, 1};  // one frame, the unit of the packets' times
  bool done = false;
  ~State() {
    if (context != nullptr) avformat_free_context(context);
    if (io != nullptr) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }
  // The reason of a failed libavformat call: the file's own when it refused a write.
  std::string Reason(int code) const { return ioError.empty() ? AvError(code) : ioError; }

  // libavformat's output goes through these into `file` (`opaque` is the State).
  static int WriteToFile(void* opaque, std::uint8_t* data, int size) {
    auto* s = static_cast<State*>(opaque);
    host::Status written = s->file->Write({data, static_cast<std::size_t>(size)});
    if (written) return size;
    int code = errno;
    if (s->ioError.empty()) s->ioError = written.error().Message();
    return AVERROR(code);
  }
  static std::int64_t SeekInFile(void* opaque, std::int64_t offset, int whence) {
    OutputFile& file = *static_cast<State*>(opaque)->file;
    if (whence & AVSEEK_SIZE) return file.End();
    whence &= ~AVSEEK_FORCE;
    std::int64_t to = whence == SEEK_SET ? offset
                      : whence == SEEK_CUR ? file.Position() + offset
                      : whence == SEEK_END ? file.End() + offset
                                           : -1;
    return file.Seek(to) ? to : AVERROR(EINVAL);
  }
};

namespace {

// What finishing a file of `frames` frames may add to it at most: AVI's idx1 and OpenDML index
// (24 bytes a frame), NUT's index and repeated headers, and the closing chunks.
std::int64_t TrailerRoom(std::uint64_t frames) {
  return kTrailerRoomFixed + static_cast<std::int64_t>(frames) * kTrailerRoomPerFrame;
}

}  // namespace

host::Expected<std::unique_ptr<VideoWriter>> VideoWriter::Open(const std::string& path, const VideoFormat& format) {
  if (format.width <= 0 || format.height == 0 || format.microSecPerFrame == 0) {
    return host::Error{"no frame size or rate to write"};
  }
  QuietLibraryLog();
  const AVOutputFormat* container = av_guess_format(nullptr, path.c_str(), nullptr);
  if (container == nullptr || EndsWith(path, ".avi")) container = av_guess_format("avi", nullptr, nullptr);
  if (container->flags & AVFMT_NOFILE) {
    // Such a muxer (image2 for .png, .jpg, ...) writes files of its own, one a frame.
    return host::Error{"cannot write " + path + ": the name asks for " +
                       (container->long_name != nullptr ? container->long_name : container->name) +
                       ", not a video file"};
  }
  const bool bottomUp = std::strcmp(container->name, "avi") == 0 && format.height > 0;
  if (host::Status takes = ContainerTakes(path, container, format, bottomUp); !takes) return takes.error();

  std::unique_ptr<VideoWriter> writer(new VideoWriter);
  writer->format_ = format;
  writer->bottomUpInFile_ = bottomUp;
  writer->state_ = std::make_unique<State>();
  State& s = *writer->state_;
  s.path = path;
  auto made = NewContext(path, container, format, bottomUp, s.stream);
  if (!made) return made.error();
  s.context = *made;
  s.period = s.stream->time_base;
  auto file = OutputFile::Create(path);
  if (!file) return file.error();
  s.file = std::move(*file);
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
  s.io = buffer == nullptr ? nullptr
                           : avio_alloc_context(buffer, kIoBufferSize, 1, &s, nullptr, State::WriteToFile,
                                                s.file->Seekable() ? State::SeekInFile : nullptr);
  if (s.io == nullptr) {
    av_free(buffer);
    return host::Error{"out of memory"};
  }
  s.context->pb = s.io;
  int rc = avformat_write_header(s.context, nullptr);
  if (rc >= 0) {
    avio_flush(s.io);
    rc = s.io->error;
  }
  if (rc < 0) return host::Error{"cannot write " + path + ": " + s.Reason(rc)};
  if (host::Status reserved = s.file->Reserve(avio_tell(s.io) + TrailerRoom(0)); !reserved) {
    return host::Error{"cannot write " + path + ": " + reserved.error().Message()};
  }
  return writer;
}

VideoWriter::~VideoWriter() {
  if (state_ && !state_->done) Discard();
}

host::Status VideoWriter::Write(std::span<const std::uint8_t> dib) {
  State& s = *state_;
  if (s.done) return host::Error{"the file is closed"};
  const int rows = std::abs(format_.height);
  const std::size_t stride = DibStride(format_.width);
  const std::size_t row = static_cast<std::size_t>(format_.width) * kBytesPerPixel;
  if (dib.size() < stride * rows) {
    return host::Error{"a frame of " + std::to_string(dib.size()) + " bytes is shorter than its format"};
  }
  const std::size_t bytes = row * rows;
  const std::string frameText = "cannot write frame " + std::to_string(frames_ + 1) + " to " + s.path + ": ";
  if (host::Status reserved = s.file->Reserve(avio_tell(s.io) + kChunkRoom + static_cast<std::int64_t>(bytes) +
                                              TrailerRoom(frames_ + 1));
      !reserved) {
    return host::Error{frameText + reserved.error().Message()};
  }
  AVPacket* packet = av_packet_alloc();
  if (packet == nullptr || av_new_packet(packet, static_cast<int>(bytes)) < 0) {
    av_packet_free(&packet);
    return host::Error{"out of memory"};
  }
  // A bottom-up DIB goes into AVI as it is; other containers hold rows top-down.
  const bool flip = format_.height > 0 && !bottomUpInFile_;
  for (int y = 0; y < rows; ++y) {
    int from = flip ? rows - 1 - y : y;
    std::memcpy(packet->data + row * y, dib.data() + stride * from, row);
  }
  packet->stream_index = s.stream->index;
  packet->pts = packet->dts = static_cast<std::int64_t>(frames_);
  packet->duration = 1;
  packet->flags |= AV_PKT_FLAG_KEY;
  av_packet_rescale_ts(packet, s.period, s.stream->time_base);
  int rc = av_write_frame(s.context, packet);
  av_packet_free(&packet);
  if (rc < 0) return host::Error{frameText + s.Reason(rc)};
  ++frames_;
  return {};
}

host::Status VideoWriter::Close() {
  if (!state_ || state_->done) return {};
  State& s = *state_;
  s.done = true;
  lastLibraryError.clear();
  int rc = av_write_trailer(s.context);
  if (rc >= 0) {
    avio_flush(s.io);
    rc = s.io->error;
  }
  std::string unfinished;
  if (rc < 0)
    unfinished = "cannot finish " + s.path + ": " + s.Reason(rc) + "; it is kept as written, without its index";
  if (host::Status committed = s.file->Commit(); !committed) {
    return host::Error{rc < 0 ? unfinished + "; " + committed.error().Message() : committed.error().Message()};
  }
  if (rc < 0) return host::Error{unfinished};
  return {};
}

void VideoWriter::Discard() {
  if (!state_) return;
  state_->done = true;
  if (state_->file) state_->file->Discard();
}

}  // namespace writers
