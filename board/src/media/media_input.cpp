#include "board/media/media_input.h"

#include <limits>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "win16/files/bounded_file.h"

namespace board {
namespace {

// Failures in a row after which a file is taken to have ended: a damaged file recovers at its
// next good packet long before this, one that keeps failing is not going to.
constexpr int kMaxFailureRun = 256;
// A video file has no size limit of its own; only what it is, a regular file, is checked.
constexpr win16::FileKind kVideoFile{"", std::numeric_limits<std::uint64_t>::max()};
// What the library may allocate while it looks at the streams: pictures of at most this many
// samples (the scan of the streams decodes a picture where the container does not tell its size).
constexpr auto kMaxPictureSamples = std::int64_t{kMaxPictureSide} * kMaxPictureSide;

bool IsDamaged(const AVFrame& frame) {
  return frame.decode_error_flags != 0 || (frame.flags & AV_FRAME_FLAG_CORRUPT) != 0;
}

}  // namespace

std::string MediaErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

std::string PictureSizeProblem(int width, int height) {
  if (width <= kMaxPictureSide && height <= kMaxPictureSide) return {};
  return "its picture is " + std::to_string(width) + " x " + std::to_string(height) + ", over the limit of " +
         std::to_string(kMaxPictureSide) + " x " + std::to_string(kMaxPictureSide);
}

MediaInput::~MediaInput() { Close(); }

int MediaInput::PictureBuffer(AVCodecContext* codec, AVFrame* frame, int flags) {
  if (!PictureSizeProblem(codec->width, codec->height).empty()) {
    auto* input = static_cast<MediaInput*>(codec->opaque);
    input->refused_.store(std::uint64_t{static_cast<std::uint32_t>(codec->width)} << 32 |
                          static_cast<std::uint32_t>(codec->height));
    return AVERROR(ERANGE);
  }
  return avcodec_default_get_buffer2(codec, frame, flags);
}

std::string MediaInput::RefusedPicture() const {
  std::uint64_t refused = refused_.load();
  if (refused == 0) return {};
  return PictureSizeProblem(static_cast<int>(refused >> 32), static_cast<int>(refused & 0xffffffffu));
}

void MediaInput::Close() {
  avcodec_free_context(&codec_);
  avformat_close_input(&format_);
  av_packet_free(&packet_);
  av_packet_free(&held_);
  holding_ = false;
  stream_ = -1;
  draining_ = false;
}

host::Status MediaInput::Open(const std::string& path, int threads) {
  Close();
  path_ = path;
  threads_ = threads;
  // The source counts what it passes over; the library's own messages about damage would only
  // repeat that on the terminal.
  av_log_set_level(AV_LOG_FATAL);
  auto fail = [&](int code) {
    Close();
    return host::Error{MediaErrorText(code)};
  };
  refused_.store(0);
  passOver_ = kNoPassOver;
  if (std::string problem = win16::BoundedFileProblem(path, kVideoFile); !problem.empty()) {
    return host::Error{problem};
  }
  // The name is a file's, whatever it holds: not a protocol, nor (to the image demuxer) a
  // pattern naming a sequence of other files; nothing the file names opens anything but files.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "pattern_type", "none", 0);
  int opened = avformat_open_input(&format_, ("file:" + path).c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) return fail(opened);
  std::vector<AVDictionary*> streamOptions(format_->nb_streams, nullptr);
  for (AVDictionary*& o : streamOptions) av_dict_set_int(&o, "max_pixels", kMaxPictureSamples, 0);
  int scanned = avformat_find_stream_info(format_, streamOptions.empty() ? nullptr : streamOptions.data());
  for (AVDictionary*& o : streamOptions) av_dict_free(&o);
  if (scanned < 0) return fail(scanned);
  const AVCodec* decoder = nullptr;
  int stream = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (stream == AVERROR_STREAM_NOT_FOUND) {
    Close();
    return host::Error{"no video stream"};
  }
  if (stream < 0) return fail(stream);
  stream_ = stream;
  const AVCodecParameters* parameters = format_->streams[stream_]->codecpar;
  if (std::string problem = PictureSizeProblem(parameters->width, parameters->height); !problem.empty()) {
    Close();
    return host::Error{problem};
  }
  packet_ = av_packet_alloc();
  held_ = av_packet_alloc();
  if (packet_ == nullptr || held_ == nullptr) return fail(AVERROR(ENOMEM));
  if (int r = OpenDecoder(decoder, threads, codec_); r < 0) return fail(r);
  return {};
}

int MediaInput::OpenDecoder(const AVCodec* decoder, int threads, AVCodecContext*& codec) {
  codec = avcodec_alloc_context3(decoder);
  if (codec == nullptr) return AVERROR(ENOMEM);
  if (int r = avcodec_parameters_to_context(codec, format_->streams[stream_]->codecpar); r < 0) return r;
  codec->thread_count = threads;
  codec->pkt_timebase = format_->streams[stream_]->time_base;
  // A picture whose size the container did not tell is refused when the decoder asks for its
  // buffer, before any of it is decoded.
  codec->opaque = this;
  codec->get_buffer2 = &MediaInput::PictureBuffer;
  return avcodec_open2(codec, decoder, nullptr);
}

host::Status MediaInput::Redecode(int threads, std::int64_t pts) {
  if (codec_ == nullptr) return host::Error{"no file is open"};
  AVCodecContext* decoder = nullptr;
  int r = OpenDecoder(codec_->codec, threads, decoder);
  if (r >= 0) r = av_seek_frame(format_, stream_, pts, AVSEEK_FLAG_BACKWARD);
  if (r < 0) {
    avcodec_free_context(&decoder);
    return host::Error{MediaErrorText(r)};
  }
  avcodec_free_context(&codec_);
  codec_ = decoder;
  threads_ = threads;
  av_packet_unref(held_);
  holding_ = false;
  draining_ = false;
  failureRun_ = 0;
  return {};
}

bool MediaInput::NoteFailure(int code) {
  ++damaged_;
  lastError_ = MediaErrorText(code);
  return ++failureRun_ < kMaxFailureRun;
}

bool MediaInput::SendHeld() {
  if (!holding_) return true;
  holding_ = false;
  int r = avcodec_send_packet(codec_, held_);
  av_packet_unref(held_);
  return r >= 0 || r == AVERROR(EAGAIN) || NoteFailure(r);
}

bool MediaInput::Next(AVFrame* frame) {
  if (codec_ == nullptr) return false;
  av_frame_unref(frame);
  for (;;) {
    int r = avcodec_receive_frame(codec_, frame);
    if (r == 0) {
      if (IsDamaged(*frame)) {
        ++damaged_;
      } else {
        failureRun_ = 0;
      }
      return true;
    }
    if (r == AVERROR_EOF) return false;
    if (r != AVERROR(EAGAIN)) {
      if (!NoteFailure(r)) return false;
      continue;
    }
    if (draining_) return false;
    r = av_read_frame(format_, packet_);
    if (r < 0) {
      // The end of the file, or a read that fails for good: what the decoder holds comes out.
      if (r != AVERROR_EOF && !avio_feof(format_->pb) && NoteFailure(r)) continue;
      if (holding_) {
        if (!SendHeld()) return false;
        continue;
      }
      avcodec_send_packet(codec_, nullptr);
      draining_ = true;
      continue;
    }
    if (packet_->stream_index != stream_) {
      av_packet_unref(packet_);
      continue;
    }
    // Each packet waits for the next: a key frame after a key frame, both due by the time asked
    // for, leaves nothing that needs the first.
    const bool superseded = holding_ && (held_->flags & packet_->flags & AV_PKT_FLAG_KEY) != 0 &&
                            held_->pts != AV_NOPTS_VALUE && packet_->pts != AV_NOPTS_VALUE &&
                            held_->pts <= packet_->pts && packet_->pts <= passOver_;
    if (superseded) {
      av_packet_unref(held_);
      holding_ = false;
      ++passedOver_;
    } else if (!SendHeld()) {
      av_packet_unref(packet_);
      return false;
    }
    av_packet_move_ref(held_, packet_);
    holding_ = true;
  }
}

host::Status MediaInput::Rewind() {
  if (format_ == nullptr) return host::Error{"no file is open"};
  const AVStream* stream = format_->streams[stream_];
  std::int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
  if (av_seek_frame(format_, stream_, start, AVSEEK_FLAG_BACKWARD) >= 0) {
    avcodec_flush_buffers(codec_);
    av_packet_unref(held_);
    holding_ = false;
    passOver_ = kNoPassOver;
    draining_ = false;
    failureRun_ = 0;
    return {};
  }
  std::uint64_t damaged = damaged_, passedOver = passedOver_;
  host::Status opened = Open(path_, threads_);
  damaged_ = damaged;
  passedOver_ = passedOver;
  return opened;
}

AVRational MediaInput::TimeBase() const { return format_ ? format_->streams[stream_]->time_base : AVRational{1, 1}; }

AVRational MediaInput::FrameRate() const {
  if (format_ == nullptr) return {0, 1};
  const AVStream* stream = format_->streams[stream_];
  if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0) return stream->avg_frame_rate;
  if (stream->r_frame_rate.num > 0 && stream->r_frame_rate.den > 0) return stream->r_frame_rate;
  return {0, 1};
}

int MediaInput::Width() const { return codec_ ? codec_->width : 0; }
int MediaInput::Height() const { return codec_ ? codec_->height : 0; }

}  // namespace board
