#include "writers/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/rational.h>
}

#include <cstdlib>
#include <cstring>

namespace writers {
namespace {

constexpr int kBytesPerPixel = 2;
constexpr int kMicrosPerSecond = 1'000'000;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

bool EndsWith(const std::string& s, const char* suffix) {
  std::size_t n = std::strlen(suffix);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

}  // namespace

std::size_t DibStride(int width) { return (static_cast<std::size_t>(width) * kBytesPerPixel + 3) / 4 * 4; }

struct VideoWriter::State {
  AVFormatContext* context = nullptr;
  AVStream* stream = nullptr;
  AVRational period{1, 1};  // one frame, the unit of the packets' times
  bool headerWritten = false;
  bool closed = false;
  ~State() {
    if (context != nullptr) {
      if (!(context->oformat->flags & AVFMT_NOFILE) && context->pb != nullptr) avio_closep(&context->pb);
      avformat_free_context(context);
    }
  }
};

std::unique_ptr<VideoWriter> VideoWriter::Open(const std::string& path, const VideoFormat& format, std::string& error) {
  if (format.width <= 0 || format.height == 0 || format.microSecPerFrame == 0) {
    error = "no frame size or rate to write";
    return nullptr;
  }
  std::unique_ptr<VideoWriter> writer(new VideoWriter);
  writer->format_ = format;
  writer->state_ = std::make_unique<State>();
  State& s = *writer->state_;
  const AVOutputFormat* container = av_guess_format(nullptr, path.c_str(), nullptr);
  if (container == nullptr || EndsWith(path, ".avi")) container = av_guess_format("avi", nullptr, nullptr);
  int rc = avformat_alloc_output_context2(&s.context, container, nullptr, path.c_str());
  if (rc < 0 || s.context == nullptr) {
    error = "cannot write " + path + ": " + AvError(rc);
    return nullptr;
  }
  writer->bottomUpInFile_ = std::strcmp(s.context->oformat->name, "avi") == 0 && format.height > 0;
  s.stream = avformat_new_stream(s.context, nullptr);
  if (s.stream == nullptr) {
    error = "cannot add a video stream";
    return nullptr;
  }
  AVRational period{static_cast<int>(format.microSecPerFrame), kMicrosPerSecond};
  av_reduce(&period.num, &period.den, period.num, period.den, INT32_MAX);
  s.period = period;
  s.stream->time_base = period;
  s.stream->avg_frame_rate = av_inv_q(period);
  s.stream->r_frame_rate = av_inv_q(period);
  AVCodecParameters* p = s.stream->codecpar;
  p->codec_type = AVMEDIA_TYPE_VIDEO;
  p->codec_id = AV_CODEC_ID_RAWVIDEO;
  p->codec_tag = 0;  // in AVI: BI_RGB, a plain DIB
  p->format = AV_PIX_FMT_RGB555LE;
  p->width = format.width;
  p->height = std::abs(format.height);
  p->bits_per_coded_sample = 16;
  if (writer->bottomUpInFile_) {
    // Tells the AVI muxer that the rows stand bottom-up, so that it writes a positive height.
    static constexpr char kBottomUp[] = "BottomUp";
    p->extradata = static_cast<std::uint8_t*>(av_mallocz(sizeof kBottomUp + AV_INPUT_BUFFER_PADDING_SIZE));
    if (p->extradata == nullptr) {
      error = "out of memory";
      return nullptr;
    }
    std::memcpy(p->extradata, kBottomUp, sizeof kBottomUp);
    p->extradata_size = sizeof kBottomUp;
  }
  if (!(s.context->oformat->flags & AVFMT_NOFILE)) {
    rc = avio_open(&s.context->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) {
      error = "cannot write " + path + ": " + AvError(rc);
      return nullptr;
    }
  }
  rc = avformat_write_header(s.context, nullptr);
  if (rc < 0) {
    error = "cannot write " + path + ": " + AvError(rc);
    return nullptr;
  }
  s.headerWritten = true;
  return writer;
}

VideoWriter::~VideoWriter() {
  std::string ignored;
  Close(ignored);
}

bool VideoWriter::Write(std::span<const std::uint8_t> dib, std::string& error) {
  State& s = *state_;
  if (s.closed) {
    error = "the file is closed";
    return false;
  }
  const int rows = std::abs(format_.height);
  const std::size_t stride = DibStride(format_.width);
  const std::size_t row = static_cast<std::size_t>(format_.width) * kBytesPerPixel;
  if (dib.size() < stride * rows) {
    error = "a frame of " + std::to_string(dib.size()) + " bytes is shorter than its format";
    return false;
  }
  AVPacket* packet = av_packet_alloc();
  if (packet == nullptr || av_new_packet(packet, static_cast<int>(row * rows)) < 0) {
    av_packet_free(&packet);
    error = "out of memory";
    return false;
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
  if (rc < 0) {
    error = "cannot write a frame: " + AvError(rc);
    return false;
  }
  ++frames_;
  return true;
}

bool VideoWriter::Close(std::string& error) {
  if (!state_ || state_->closed) return true;
  State& s = *state_;
  s.closed = true;
  int rc = s.headerWritten ? av_write_trailer(s.context) : 0;
  if (rc < 0) {
    error = "cannot finish the file: " + AvError(rc);
    return false;
  }
  return true;
}

}  // namespace writers
