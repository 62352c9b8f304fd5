// What a video file is made of, as the capture asks for it: the frames' size and period, and how
// they are stored. Named by both video writers, the tool's own and the one on libavformat.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace writers {

struct VideoFormat {
  int width = 0;
  int height = 0;                      // of the DIB: positive for bottom-up rows
  std::uint32_t microSecPerFrame = 0;  // the frame period; the file's rate is its inverse
};

// Options passed to an encoder, KEY=VALUE as libavcodec names them.
using CodecOptions = std::vector<std::pair<std::string, std::string>>;

// How the frames are stored.
struct VideoEncoding {
  std::string container;  // a libavformat muxer's name; empty: by the path
  std::string codec;      // a libavcodec encoder or codec; empty or rawvideo: the DIB's own bytes
  CodecOptions options;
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
