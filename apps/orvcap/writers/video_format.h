// What a video file is made of, as the capture asks for it: the frames' size and rate, and how
// they are stored. Named by both video writers, the tool's own and the one on libavformat.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace writers {

// Frames a second as a fraction: 15/1, 25/1, 30000/1001.
struct FrameRate {
  constexpr FrameRate() = default;
  constexpr FrameRate(int numerator, int denominator) : num(numerator), den(denominator) {}
  int num = 0;
  int den = 1;
};

struct VideoFormat {
  int width = 0;
  int height = 0;  // of the DIB: positive for bottom-up rows
  FrameRate rate;  // the file's rate
};

// Options passed to an encoder, KEY=VALUE as libavcodec names them.
using CodecOptions = std::vector<std::pair<std::string, std::string>>;

// How the frames are stored.
struct VideoEncoding {
  std::string container;  // a libavformat muxer's name; empty: by the path
  std::string codec;      // a libavcodec encoder or codec; empty or rawvideo: the DIB's own bytes
  CodecOptions options;
  std::string pixelFormat;  // the encoder's pixel format by libavutil's name; empty: the one players take
};

// Whether the frames are stored as the DIB's own bytes, through no encoder.
inline bool KeepsDibBytes(const VideoEncoding& encoding) {
  return encoding.codec.empty() || encoding.codec == "rawvideo";
}

// The path that names standard output.
inline constexpr const char* kStandardOutput = "-";

// The containers that a stream takes, named to the user where another is refused.
inline constexpr const char* kStreamContainers = "nut, matroska or mpegts";

}  // namespace writers
