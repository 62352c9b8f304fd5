#include "writers/video_encoder.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>
#include <cstring>

namespace writers {
namespace {

constexpr AVPixelFormat kDibPixels = AV_PIX_FMT_RGB555LE;
// MPEG-4 part 2 keeps its time base in 16 bits.
constexpr int kMpeg4MaxTimeBase = (1 << 16) - 1;
// The formats of an encoder's list a refused --pix-fmt names.
constexpr int kFormatsNamed = 8;
// libx265 logs through x265's own log, to standard error: only its errors, which come while it
// opens, are let through (the user's own x265-params follow, and may set the level again).
constexpr const char* kX265 = "libx265";
constexpr const char* kX265Params = "x265-params";
constexpr const char* kX265Quiet = "log-level=error";

// The encoder a name means: an encoder's own name, or a codec's (h264) for its first encoder.
const AVCodec* FindEncoder(const std::string& name) {
  if (const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str())) return codec;
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get_by_name(name.c_str());
  return descriptor == nullptr ? nullptr : avcodec_find_encoder(descriptor->id);
}

bool Takes(const AVCodec& codec, AVPixelFormat pixels) {
  if (codec.pix_fmts == nullptr) return true;
  for (const AVPixelFormat* p = codec.pix_fmts; *p != AV_PIX_FMT_NONE; ++p) {
    if (*p == pixels) return true;
  }
  return false;
}

// The pixel format players take from the encoder: from a lossy one (H.264, MPEG-4, VP9, ...) the
// first 8-bit 4:2:0 format of its list (yuv420p; yuvj420p for JPEG's full range), which hardware
// decoders, phones and browsers play; 4:2:0 halves the chroma, so it needs an even width and
// height. Otherwise (a lossless encoder such as FFV1, or an odd size) the format of its list that
// keeps most of RGB555.
AVPixelFormat ChoosePixels(const AVCodec& codec, int width, int height) {
  if (codec.pix_fmts == nullptr) return kDibPixels;
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec.id);
  const bool lossy = descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_LOSSY) != 0;
  if (lossy && width % 2 == 0 && height % 2 == 0) {
    for (const AVPixelFormat* p = codec.pix_fmts; *p != AV_PIX_FMT_NONE; ++p) {
      if (*p == AV_PIX_FMT_YUV420P || *p == AV_PIX_FMT_YUVJ420P) return *p;
    }
  }
  return avcodec_find_best_pix_fmt_of_list(codec.pix_fmts, kDibPixels, 0, nullptr);
}

// The first formats of the encoder's list, by name.
std::string FormatsOf(const AVCodec& codec) {
  std::string names;
  int named = 0;
  for (const AVPixelFormat* p = codec.pix_fmts; *p != AV_PIX_FMT_NONE; ++p, ++named) {
    if (named == kFormatsNamed) return names + ", ...";
    names += (named > 0 ? ", " : "") + std::string(av_get_pix_fmt_name(*p));
  }
  return names;
}

// The encoder's options as given, with libx265's log kept to its errors.
AVDictionary* OptionsFor(const AVCodec& codec, const CodecOptions& options) {
  AVDictionary* given = nullptr;
  for (const auto& [key, value] : options) av_dict_set(&given, key.c_str(), value.c_str(), 0);
  if (std::strcmp(codec.name, kX265) == 0) {
    const AVDictionaryEntry* own = av_dict_get(given, kX265Params, nullptr, 0);
    const std::string params = own != nullptr ? std::string(kX265Quiet) + ":" + own->value : kX265Quiet;
    av_dict_set(&given, kX265Params, params.c_str(), 0);
  }
  return given;
}

}  // namespace

host::Status CheckPixelFormat(const VideoEncoding& encoding) {
  if (encoding.pixelFormat.empty()) return {};
  const AVCodec* codec = FindEncoder(encoding.codec);
  if (codec == nullptr || codec->type != AVMEDIA_TYPE_VIDEO) return {};
  const AVPixelFormat pixels = av_get_pix_fmt(encoding.pixelFormat.c_str());
  if (pixels != AV_PIX_FMT_NONE && Takes(*codec, pixels)) return {};
  if (codec->pix_fmts == nullptr) {
    return host::Error{"--pix-fmt takes a pixel format's name (ffmpeg -pix_fmts lists them), not " +
                       encoding.pixelFormat};
  }
  return host::Error{"--pix-fmt takes a pixel format the encoder " + std::string(codec->name) +
                     " takes: " + FormatsOf(*codec) + " (ffmpeg -h encoder=" + codec->name + " lists them), not " +
                     encoding.pixelFormat};
}

host::Expected<std::unique_ptr<VideoEncoder>> VideoEncoder::Open(const VideoEncoding& encoding,
                                                                 const VideoFormat& format, AVRational period,
                                                                 bool globalHeader) {
  const AVCodec* codec = FindEncoder(encoding.codec);
  if (codec == nullptr || codec->type != AVMEDIA_TYPE_VIDEO) {
    return host::Error{"no video encoder " + encoding.codec + " in this libavcodec (ffmpeg -encoders lists them)"};
  }
  if (host::Status pixels = CheckPixelFormat(encoding); !pixels) return pixels.error();
  std::unique_ptr<VideoEncoder> encoder(new VideoEncoder);
  encoder->format_ = format;
  AVCodecContext* c = encoder->context_ = avcodec_alloc_context3(codec);
  encoder->frame_ = av_frame_alloc();
  encoder->packet_ = av_packet_alloc();
  if (c == nullptr || encoder->frame_ == nullptr || encoder->packet_ == nullptr) return host::Error{"out of memory"};
  c->width = format.width;
  c->height = std::abs(format.height);
  c->pix_fmt = encoding.pixelFormat.empty() ? ChoosePixels(*codec, c->width, c->height)
                                            : av_get_pix_fmt(encoding.pixelFormat.c_str());
  if (codec->id == AV_CODEC_ID_MPEG4) {
    av_reduce(&period.num, &period.den, period.num, period.den, kMpeg4MaxTimeBase);
  }
  c->time_base = period;
  c->framerate = av_inv_q(period);
  if (globalHeader) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

  AVDictionary* given = OptionsFor(*codec, encoding.options);
  int rc = 0;
  const std::string ownError = KeepingOwnLog([&] { rc = avcodec_open2(c, codec, &given); });
  const AVDictionaryEntry* unknown = av_dict_get(given, "", nullptr, AV_DICT_IGNORE_SUFFIX);
  std::string unknownKey = unknown != nullptr ? unknown->key : "";
  av_dict_free(&given);
  if (rc < 0) {
    return host::Error{"cannot open the encoder " + std::string(codec->name) + ": " + AvError(rc) +
                       (ownError.empty() ? "" : "; " + ownError)};
  }
  if (!unknownKey.empty()) {
    return host::Error{"the encoder " + std::string(codec->name) + " has no option " + unknownKey};
  }

  AVFrame* frame = encoder->frame_;
  frame->format = c->pix_fmt;
  frame->width = c->width;
  frame->height = c->height;
  if (rc = av_frame_get_buffer(frame, 0); rc < 0) return host::Error{"out of memory: " + AvError(rc)};
  encoder->scaler_ = sws_getContext(c->width, c->height, kDibPixels, c->width, c->height, c->pix_fmt,
                                    SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
  if (encoder->scaler_ == nullptr) {
    return host::Error{std::string("cannot convert RGB555 to ") + av_get_pix_fmt_name(c->pix_fmt)};
  }
  return encoder;
}

VideoEncoder::~VideoEncoder() {
  // After an Open that gave up early some of these are still null, which the free functions
  // accept.
  sws_freeContext(scaler_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  avcodec_free_context(&context_);
}

host::Status VideoEncoder::Describe(AVCodecParameters* parameters) const {
  int rc = avcodec_parameters_from_context(parameters, context_);
  if (rc < 0) return host::Error{AvError(rc)};
  return {};
}

host::Status VideoEncoder::Encode(std::span<const std::uint8_t> dib, std::int64_t pts, const PacketSink& sink) {
  if (int rc = av_frame_make_writable(frame_); rc < 0) return host::Error{AvError(rc)};
  const int rows = std::abs(format_.height);
  const auto stride = static_cast<int>(client::DibStride(format_.width));
  // A bottom-up DIB is read from its last row up.
  const std::uint8_t* top =
      format_.height > 0 ? dib.data() + static_cast<std::size_t>(stride) * (rows - 1) : dib.data();
  const std::uint8_t* source[] = {top};
  const int sourceStride[] = {format_.height > 0 ? -stride : stride};
  sws_scale(scaler_, source, sourceStride, 0, rows, frame_->data, frame_->linesize);
  frame_->pts = pts;
  if (int rc = avcodec_send_frame(context_, frame_); rc < 0) return host::Error{AvError(rc)};
  return Drain(sink);
}

host::Status VideoEncoder::Flush(const PacketSink& sink) {
  // A null frame tells the encoder that the stream has ended, so it gives up the packets it was
  // holding back.
  if (int rc = avcodec_send_frame(context_, nullptr); rc < 0) return host::Error{AvError(rc)};
  return Drain(sink);
}

host::Status VideoEncoder::Drain(const PacketSink& sink) {
  for (;;) {
    int rc = avcodec_receive_packet(context_, packet_);
    // EAGAIN means the encoder wants another frame first, the usual end after Encode; EOF means it
    // is empty after Flush. Neither is an error, and a frame may yield no packet at all.
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
    if (rc < 0) return host::Error{AvError(rc)};
    host::Status taken = sink(*packet_);
    // Released before the sink's result is looked at, so a failing sink leaves nothing behind. The
    // sink must write the packet or take over its data before it returns.
    av_packet_unref(packet_);
    if (!taken) return taken;
  }
}

}  // namespace writers
