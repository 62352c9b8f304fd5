#include "writers/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
#include <libavutil/rational.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/counted.h"
#include "writers/av_error.h"
#include "writers/file_room.h"
#include "writers/output_file.h"
#include "writers/stream_output.h"
#include "writers/video_encoder.h"

namespace writers {
namespace {

constexpr int kBytesPerPixel = 2;
constexpr int kIoBufferSize = 1 << 16;
constexpr const char* kPipeContainer = "nut";
constexpr const char* kDefaultContainer = "avi";

bool EndsWith(const std::string& s, const char* suffix) {
  std::size_t n = std::strlen(suffix);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

// The name the user knows the output by.
std::string Shown(const std::string& path) { return path == kStandardOutput ? "standard output" : path; }

// The frame period as a rational number of seconds: the inverse of the file's rate.
AVRational PeriodOf(const VideoFormat& format) {
  const FramePeriod period = FramePeriodOf(format);
  return AVRational{period.num, period.den};
}

// The container asked for, named by the path or standard output's default.
host::Expected<const AVOutputFormat*> ChooseContainer(const std::string& path, const VideoEncoding& encoding) {
  if (!encoding.container.empty()) {
    const AVOutputFormat* named = av_guess_format(encoding.container.c_str(), nullptr, nullptr);
    if (named == nullptr || std::strcmp(named->name, encoding.container.c_str()) != 0) {
      return host::Error{"no container " + encoding.container + " in this libavformat (ffmpeg -muxers lists them)"};
    }
    return named;
  }
  if (path == kStandardOutput) return av_guess_format(kPipeContainer, nullptr, nullptr);
  const AVOutputFormat* container = av_guess_format(nullptr, path.c_str(), nullptr);
  if (container == nullptr || EndsWith(path, ".avi")) container = av_guess_format(kDefaultContainer, nullptr, nullptr);
  return container;
}

// Whether frames go to the file past avio's buffer: in the containers the tool chooses itself,
// whose muxers write a frame once and never seek back into it (other muxers may patch what they
// wrote through the buffer, even on a pipe).
bool WritesFramesDirect(const AVOutputFormat* container) {
  return std::strcmp(container->name, kDefaultContainer) == 0 || std::strcmp(container->name, kPipeContainer) == 0;
}

// What to try when the container refuses the DIB's own bytes.
std::string RawRefusedHint(const AVOutputFormat* container) {
  return std::string("; ") + container->name + " does not hold rawvideo RGB555: give --codec h264 or mpeg4, or " +
         "keep the exact pixels with --codec ffv1 (lossless) in .mkv, or rawvideo in .avi or .nut";
}

// Whether the container holds rawvideo, as libavformat tells. A muxer that keeps no list of the
// codecs it holds takes any stream and writes its packets bare, so that a file of the DIB's bytes
// in a container of another codec (mjpeg, mpeg, mpegts) is one no reader reads: it is refused by
// the codec it holds. A list that leaves rawvideo out is the muxer's to refuse, at the header.
host::Status HoldsRawFrames(const std::string& path, const AVOutputFormat* container) {
  if (avformat_query_codec(container, AV_CODEC_ID_RAWVIDEO, FF_COMPLIANCE_NORMAL) >= 0) return {};
  const std::string codec = container->video_codec != AV_CODEC_ID_NONE ? avcodec_get_name(container->video_codec) : "";
  return host::Error{"cannot write " + Shown(path) + ": " + container->name + " does not hold rawvideo RGB555" +
                     (codec.empty() ? "" : ": give --codec " + codec) +
                     ", or keep the exact pixels with rawvideo in .avi or .nut"};
}

// The rawvideo RGB555 stream of `format`.
host::Status DescribeRawStream(AVStream* stream, const VideoFormat& format, bool bottomUp) {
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
    if (p->extradata == nullptr) return host::Error{"out of memory"};
    std::memcpy(p->extradata, kBottomUp, sizeof kBottomUp);
    p->extradata_size = sizeof kBottomUp;
  }
  return {};
}

// An output context for `path` with one video stream of `format`, rawvideo RGB555 or what
// `encoder` makes; the file is not opened.
host::Expected<AVFormatContext*> NewContext(const std::string& path, const AVOutputFormat* container,
                                            const VideoFormat& format, bool bottomUp, const VideoEncoder* encoder,
                                            AVStream*& stream) {
  AVFormatContext* context = nullptr;
  int rc = avformat_alloc_output_context2(&context, container, nullptr, path.c_str());
  if (rc < 0 || context == nullptr) return host::Error{"cannot write " + Shown(path) + ": " + AvError(rc)};
  stream = avformat_new_stream(context, nullptr);
  if (stream == nullptr) {
    avformat_free_context(context);
    return host::Error{"cannot add a video stream"};
  }
  AVRational period = PeriodOf(format);
  stream->time_base = encoder != nullptr ? encoder->TimeBase() : period;
  stream->avg_frame_rate = av_inv_q(period);
  stream->r_frame_rate = av_inv_q(period);
  host::Status described =
      encoder != nullptr ? encoder->Describe(stream->codecpar) : DescribeRawStream(stream, format, bottomUp);
  if (!described) {
    avformat_free_context(context);
    return described.error();
  }
  return context;
}

// Whether the container takes the stream: its header written to memory, so that a refused
// combination is found before the file is created.
host::Status ContainerTakes(const std::string& path, const AVOutputFormat* container, const VideoFormat& format,
                            bool bottomUp, const VideoEncoder* encoder) {
  AVStream* stream = nullptr;
  auto made = NewContext(path, container, format, bottomUp, encoder, stream);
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
  if (rc < 0) {
    return host::Error{"cannot write " + Shown(path) + ": " + AvError(rc) +
                       (encoder == nullptr ? RawRefusedHint(container) : "")};
  }
  return {};
}

// Whether the container can be written where the output cannot seek (a pipe; standard output is
// written as a stream wherever it goes).
host::Status ContainerStreams(const std::string& path, const AVOutputFormat* container, const VideoFormat& format,
                              bool bottomUp, const VideoEncoder* encoder) {
  AVStream* stream = nullptr;
  auto made = NewContext(path, container, format, bottomUp, encoder, stream);
  if (!made) return made.error();
  const bool needsSeeking = NeedsSeeking(*made);
  avformat_free_context(*made);
  if (needsSeeking) {
    return host::Error{"cannot write " + Shown(path) + ": " + container->name +
                       " must seek back in its file, which a stream cannot; give --format " + kStreamContainers};
  }
  return {};
}

}  // namespace

struct VideoWriter::State {
  std::string path;
  std::unique_ptr<OutputFile> file;
  std::string ioError;  // why the file refused a write, in the system's words
  AVFormatContext* context = nullptr;
  AVIOContext* io = nullptr;
  AVStream* stream = nullptr;
  AVRational period{1, 1};                // one frame, the unit of the packets' times
  std::unique_ptr<VideoEncoder> encoder;  // none for the DIB's own bytes
  AVPacket* framePacket = nullptr;        // the DIB's own bytes: one packet, its data the frame's
  std::vector<std::uint8_t> rows;         // a frame's rows as the container holds them, where not the DIB's
  std::vector<std::uint8_t> held;         // the buffer's bytes before a frame's own, to go with them
  std::uint64_t framesInFile = 0;         // packets the container took, a frame each
  std::int64_t lastPeriodInFile = -1;     // the latest time among them, in periods
  bool refused = false;                   // the file refused a packet: nothing more goes in
  bool readerClosed = false;              // a write found the pipe's reader gone
  bool done = false;
  ~State() {
    encoder.reset();
    av_packet_free(&framePacket);
    if (context != nullptr) avformat_free_context(context);
    if (io != nullptr) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }
  // The reason of a failed libavformat call: the file's own when it refused a write.
  std::string Reason(int code) const { return ioError.empty() ? AvError(code) : ioError; }

  // Puts one packet, a frame, in the file, room for it and the file's end kept first; its times
  // are in `from` units. The error is the reason alone; after one, the file takes no more packets,
  // so that it ends with the frames before rather than holding a gap.
  host::Status Put(AVPacket& packet, AVRational from) {
    if (refused) return host::Error{"the file refused a frame before"};
    if (host::Status reserved = file->Reserve(avio_tell(io) + kChunkRoom + packet.size + TrailerRoom(framesInFile + 1));
        !reserved) {
      refused = true;
      return reserved;
    }
    packet.stream_index = stream->index;
    const std::int64_t periods = packet.pts == AV_NOPTS_VALUE ? -1 : av_rescale_q(packet.pts, from, period);
    av_packet_rescale_ts(&packet, from, stream->time_base);
    int rc = av_write_frame(context, &packet);
    if (rc < 0) {
      refused = true;
      return host::Error{Reason(rc)};
    }
    ++framesInFile;
    lastPeriodInFile = std::max(lastPeriodInFile, periods);
    return {};
  }

  // Puts the frame's own bytes, `data` as the container holds them, in one packet shown at `pts`.
  // The packet refers to that memory for the one write and owns none of it (no buf), so that
  // libavformat takes the bytes where they are.
  host::Status PutFrame(std::span<const std::uint8_t> data, std::int64_t pts) {
    framePacket->data = const_cast<std::uint8_t*>(data.data());
    framePacket->size = static_cast<int>(data.size());
    framePacket->pts = framePacket->dts = pts;
    framePacket->duration = 1;
    framePacket->flags = AV_PKT_FLAG_KEY;
    host::Status put = Put(*framePacket, period);
    framePacket->data = nullptr;
    framePacket->size = 0;
    return put;
  }

  // Writes what is held and then `data` in one write; the libavformat error when it fails.
  int WriteOut(std::span<const std::uint8_t> data) {
    host::Status written = held.empty() ? file->Write(data) : file->Write({held, data});
    held.clear();
    if (written) return 0;
    int code = errno;
    if (code == EPIPE) readerClosed = true;
    if (ioError.empty()) ioError = written.error().Message();
    return AVERROR(code);
  }

  // libavformat's output goes through these into `file` (`opaque` is the State). Once frames go
  // past the buffer (io->direct), what comes before a frame's own bytes (a chunk's header, a sync
  // point: what the buffer gathered, and in a file the few bytes written past it, such as AVI's
  // chunk id) is held and written with them, so that a frame takes one write. In a stream only the
  // buffer's bytes are held, so that no frame of a few pixels waits there for the next.
  static int WriteToFile(void* opaque, std::uint8_t* data, int size) {
    auto* s = static_cast<State*>(opaque);
    const bool fromBuffer = data >= s->io->buffer && data < s->io->buffer + s->io->buffer_size;
    const auto n = static_cast<std::size_t>(size);
    const bool fieldsBefore = fromBuffer || (s->file->Seekable() && size < kChunkRoom);
    if (s->io->direct && fieldsBefore) {
      if (s->held.size() + n > s->held.capacity()) {
        if (int rc = s->WriteOut({}); rc < 0) return rc;
      }
      s->held.insert(s->held.end(), data, data + n);
      return size;
    }
    if (int rc = s->WriteOut({data, n}); rc < 0) return rc;
    return size;
  }
  static std::int64_t SeekInFile(void* opaque, std::int64_t offset, int whence) {
    auto* s = static_cast<State*>(opaque);
    if (!s->held.empty()) {
      if (int rc = s->WriteOut({}); rc < 0) return rc;
    }
    OutputFile& file = *s->file;
    if (whence & AVSEEK_SIZE) return file.End();
    whence &= ~AVSEEK_FORCE;
    std::int64_t to = whence == SEEK_SET   ? offset
                      : whence == SEEK_CUR ? file.Position() + offset
                      : whence == SEEK_END ? file.End() + offset
                                           : -1;
    return file.Seek(to) ? to : AVERROR(EINVAL);
  }
};

namespace {

// The rows of a DIB of `format` as containers other than AVI hold them, top-down and unpadded:
// the DIB itself when it is so already, its rows copied into `copy` otherwise.
std::span<const std::uint8_t> ContainerRows(std::span<const std::uint8_t> dib, const VideoFormat& format,
                                            std::vector<std::uint8_t>& copy) {
  const int rows = std::abs(format.height);
  const std::size_t stride = client::DibStride(format.width);
  const std::size_t row = static_cast<std::size_t>(format.width) * kBytesPerPixel;
  const bool flip = format.height > 0;
  if (!flip && row == stride) return dib.first(row * rows);
  copy.resize(row * rows);
  client::CopyDibTopDown(dib, format.width, format.height, copy.data(), row);
  return copy;
}

// The file for `path`: standard output is written in place.
host::Expected<std::unique_ptr<OutputFile>> CreateFile(const std::string& path) {
  return path == kStandardOutput ? OutputFile::OfStandardOutput() : OutputFile::Create(path);
}

}  // namespace

host::Expected<std::unique_ptr<VideoWriter>> VideoWriter::Open(const std::string& path, const VideoFormat& format,
                                                               const VideoEncoding& encoding) {
  if (format.width <= 0 || format.height == 0 || format.rate.num <= 0 || format.rate.den <= 0) {
    return host::Error{"no frame size or rate to write"};
  }
  QuietLibraryLog();
  auto chosen = ChooseContainer(path, encoding);
  if (!chosen) return chosen.error();
  const AVOutputFormat* container = *chosen;
  if (container->flags & AVFMT_NOFILE) {
    // Such a muxer (image2 for .png, .jpg, ...) writes files of its own, one a frame.
    return host::Error{"cannot write " + Shown(path) + ": the name asks for " +
                       (container->long_name != nullptr ? container->long_name : container->name) +
                       ", not a video file"};
  }
  std::unique_ptr<VideoWriter> writer(new VideoWriter);
  writer->format_ = format;
  writer->times_ = FrameTimes(format);
  writer->state_ = std::make_unique<State>();
  State& s = *writer->state_;
  s.path = path;
  if (!KeepsDibBytes(encoding)) {
    auto encoder = VideoEncoder::Open(encoding, format, PeriodOf(format), (container->flags & AVFMT_GLOBALHEADER) != 0);
    if (!encoder) return encoder.error();
    s.encoder = std::move(*encoder);
  } else if (s.framePacket = av_packet_alloc(); s.framePacket == nullptr) {
    return host::Error{"out of memory"};
  }
  if (!s.encoder) {
    if (host::Status holds = HoldsRawFrames(path, container); !holds) return holds.error();
  }
  const bool bottomUp = !s.encoder && std::strcmp(container->name, "avi") == 0 && format.height > 0;
  writer->bottomUpInFile_ = bottomUp;
  if (host::Status takes = ContainerTakes(path, container, format, bottomUp, s.encoder.get()); !takes) {
    return takes.error();
  }

  auto made = NewContext(path, container, format, bottomUp, s.encoder.get(), s.stream);
  if (!made) return made.error();
  s.context = *made;
  s.period = PeriodOf(format);
  auto file = CreateFile(path);
  if (!file) return file.error();
  s.file = std::move(*file);
  if (!s.file->Seekable()) {
    if (host::Status streams = ContainerStreams(path, container, format, bottomUp, s.encoder.get()); !streams) {
      return streams.error();
    }
  }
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
  if (rc < 0) return host::Error{"cannot write " + Shown(path) + ": " + s.Reason(rc)};
  // From the first frame on, in AVI and NUT a frame's bytes go from the packet to the file in one
  // write rather than through the buffer, which still gathers the small fields around them. Not
  // before: a header is patched by seeking back into the buffer, which a pipe cannot do once the
  // bytes are written.
  s.io->direct = WritesFramesDirect(container) ? 1 : 0;
  s.held.reserve(kIoBufferSize);
  if (host::Status reserved = s.file->Reserve(avio_tell(s.io) + TrailerRoom(0)); !reserved) {
    return host::Error{"cannot write " + Shown(path) + ": " + reserved.error().Message()};
  }
  return writer;
}

VideoWriter::~VideoWriter() {
  if (state_ && !state_->done) Discard();
}

bool VideoWriter::ReaderClosed() const { return state_ && state_->readerClosed; }

std::uint64_t VideoWriter::FramesInFile() const { return state_ ? state_->framesInFile : 0; }

std::optional<std::uint32_t> VideoWriter::LastCapturedInFile() const {
  if (!state_ || state_->framesInFile == 0) return std::nullopt;
  return times_.CapturedAt(state_->lastPeriodInFile);
}

host::Status VideoWriter::Write(std::span<const std::uint8_t> dib, std::optional<std::uint32_t> capturedMillis) {
  State& s = *state_;
  if (s.done) return host::Error{"the file is closed"};
  const int rows = std::abs(format_.height);
  const std::size_t stride = client::DibStride(format_.width);
  if (dib.size() < stride * rows) {
    return host::Error{"a frame of " + std::to_string(dib.size()) + " bytes is shorter than its format"};
  }
  const std::int64_t pts = times_.NextPeriod(capturedMillis);
  host::Status written;
  if (s.encoder) {
    // The sink holds `this` alone, so that the function made of it each frame stays in place.
    written = s.encoder->Encode(dib, pts,
                                [this](AVPacket& packet) { return state_->Put(packet, state_->encoder->TimeBase()); });
  } else {
    // A bottom-up DIB goes into AVI as it stands; other containers hold rows top-down.
    written = s.PutFrame(bottomUpInFile_ ? dib.first(stride * rows) : ContainerRows(dib, format_, s.rows), pts);
  }
  if (!written) {
    // The frame the file refused is the one after those it holds (an encoder's packets come later
    // than the frames they carry).
    return host::Error{"cannot write frame " + std::to_string(s.framesInFile + 1) + " to " + Shown(s.path) + ": " +
                       written.error().Message()};
  }
  times_.Advance(pts, capturedMillis);
  ++frames_;
  return {};
}

host::Status VideoWriter::Close() {
  if (!state_ || state_->done) return {};
  State& s = *state_;
  s.done = true;
  ClearLibraryError();
  std::string unfinished;
  // After a refused frame the encoder's frames still held would follow a gap: they are dropped.
  host::Status flushed;
  if (s.encoder && !s.refused) {
    flushed = s.encoder->Flush([&](AVPacket& packet) { return s.Put(packet, s.encoder->TimeBase()); });
  }
  int rc = av_write_trailer(s.context);
  if (rc >= 0) {
    avio_flush(s.io);
    rc = s.io->error;
  }
  if (rc >= 0 && !s.held.empty()) rc = s.WriteOut({});
  if (!flushed) {
    unfinished = "cannot finish " + Shown(s.path) + ": " + flushed.error().Message() + "; it holds the " +
                 host::Counted(s.framesInFile, "frame") + " written before";
  } else if (rc < 0) {
    unfinished = "cannot finish " + Shown(s.path) + ": " + s.Reason(rc) + "; it is kept as written, without its index";
  }
  if (host::Status committed = s.file->Commit(); !committed) {
    return host::Error{!unfinished.empty() ? unfinished + "; " + committed.error().Message()
                                           : committed.error().Message()};
  }
  if (!unfinished.empty()) return host::Error{unfinished};
  return {};
}

void VideoWriter::Discard() {
  if (!state_) return;
  state_->done = true;
  if (state_->file) state_->file->Discard();
}

}  // namespace writers
