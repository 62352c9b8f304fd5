/*
 * Picks between two writers behind one VideoOutput interface: a request must pass the test of name
 * and encoding, then that of frames and budget, or it goes to the loaded module.
 */
#include "writers/video_files.h"

#include <strings.h>

#include <cstring>

#include "win16/host/host_module.h"
#include "writers/media_writers.h"

namespace writers {
namespace {

constexpr const char* kAvi = "avi";
constexpr const char* kAviSuffix = ".avi";

bool EndsWith(const std::string& s, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  // The size test must come first: for a name shorter than the suffix, the subtraction would wrap
  // around.
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

}  // namespace

bool OwnAviCovers(const std::string& path, const VideoEncoding& encoding) {
  if (!KeepsDibBytes(encoding)) return false;
  // A named container outranks the path, so clip.avi with nut is not covered; unlike the suffix,
  // it is compared case-sensitively.
  if (!encoding.container.empty()) return encoding.container == kAvi;
  return path != kStandardOutput && EndsWith(path, kAviSuffix);
}

host::Expected<std::unique_ptr<VideoOutput>> OpenVideoFile(const std::string& path, const VideoFormat& format,
                                                           const VideoEncoding& encoding, const FrameBudget& budget) {
  if (OwnAviCovers(path, encoding) && AviFile::Holds(format, budget)) {
    auto avi = AviFile::Open(path, format);
    if (!avi) return avi.error();
    return std::unique_ptr<VideoOutput>(std::move(*avi));
  }
  std::string error;
  auto* media = win16::LoadHostModuleObject<MediaWriters>(error);
  if (media == nullptr) return host::Error{error};
  return media->OpenVideo(path, format, encoding);
}

}  // namespace writers
