// Encodes captured DIBs through libavcodec for the video writer: the pixels converted by libswscale
// from RGB555 (rows bottom-up or top-down) into the pixel format asked for or, by default, the one
// players take from the encoder (8-bit 4:2:0 from a lossy one, the format that keeps most of
// RGB555 from a lossless one), the options given passed to the encoder, the packets handed on as
// they come. The encoders' own logs stay off the terminal: libx265's through its log level, what
// an encoder prints itself while it opens kept for the error line.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/expected.h"
#include "writers/av_error.h"
#include "writers/video_writer.h"

struct SwsContext;

namespace writers {

// Whether the encoder `encoding.codec` names takes the pixel format `encoding.pixelFormat`: an
// error naming formats it takes when it does not, or when libavutil knows no format of that name.
// No pixel format, or no such encoder (Open tells that), passes.
host::Status CheckPixelFormat(const VideoEncoding& encoding);

class VideoEncoder {
 public:
  // The encoder `encoding.codec` names (an encoder's name such as libx264, or a codec's such as
  // h264) with its options and pixel format, for frames of `format` at `period`; `globalHeader`
  // when the container keeps the codec's headers itself. An error names an unknown codec, a pixel
  // format it does not take or an option it does not know.
  static host::Expected<std::unique_ptr<VideoEncoder>> Open(const VideoEncoding& encoding, const VideoFormat& format,
                                                            AVRational period, bool globalHeader);
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // The stream's parameters as the encoder makes them.
  host::Status Describe(AVCodecParameters* parameters) const;
  // The time base of the packets' times.
  AVRational TimeBase() const { return context_->time_base; }

  using PacketSink = std::function<host::Status(AVPacket& packet)>;
  // Encodes one DIB shown at `pts` (in TimeBase() units); the packets ready go to `sink`.
  host::Status Encode(std::span<const std::uint8_t> dib, std::int64_t pts, const PacketSink& sink);
  // Hands the packets the encoder still holds to `sink`.
  host::Status Flush(const PacketSink& sink);

 private:
  VideoEncoder() = default;
  host::Status Drain(const PacketSink& sink);

  VideoFormat format_;
  AVCodecContext* context_ = nullptr;
  SwsContext* scaler_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
};

}  // namespace writers
