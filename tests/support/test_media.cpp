/*
 * Makes clips by composing shell command lines for ffmpeg and x264 and running them with
 * std::system. The flat and counting clips build a lavfi source and pass it to MakeMedia. A zero
 * exit status alone is not enough for success: the file must also exist and hold something.
 */
#include "support/test_media.h"

#include <sys/stat.h>

#include <cstdlib>

namespace orvcap_test {

bool MakeMedia(const std::string& path, const std::string& inputs, const std::string& outputOptions) {
  std::string command = "ffmpeg -v error -y " + inputs + " " + outputOptions + " '" + path + "' </dev/null";
  struct stat st {};
  return std::system(command.c_str()) == 0 && stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

bool MakeX264Stream(const std::string& path, const std::string& inputs, const std::string& x264Options) {
  // The exit status of a pipeline is that of its last command, so the status tested below is
  // x264's.
  std::string command = "ffmpeg -v error " + inputs + " -f yuv4mpegpipe - </dev/null | x264 --quiet --demuxer y4m " +
                        x264Options + " -o '" + path + "' - 2>/dev/null";
  struct stat st {};
  return std::system(command.c_str()) == 0 && stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

std::string CountingBars() {
  // In picture 5 the bars give 5/1, 5/2 and 5/4, floored, modulo 2: 1, 0, 1, then zeros. Ten bars
  // repeat after 1024 pictures.
  return "format=gray,geq=lum='255*mod(floor(N/pow(2,floor(X*" + std::to_string(kCodeBits) + "/W))),2)'";
}

bool MakeFlatClip(const std::string& path, int width, int height, const std::string& rate, int frames,
                  const std::string& luma, int cb, int cr, const std::string& extraFilters) {
  // extraFilters follows the geq options directly, so a further filter needs its own leading
  // comma.
  std::string source = "-f lavfi -i \"nullsrc=s=" + std::to_string(width) + "x" + std::to_string(height) +
                       ":r=" + rate + ",format=yuv444p,geq=lum='" + luma + "':cb=" + std::to_string(cb) +
                       ":cr=" + std::to_string(cr) + extraFilters + "\"";
  return MakeMedia(
      path, source,
      "-frames:v " + std::to_string(frames) + " -c:v ffv1 -pix_fmt yuv444p -colorspace bt470bg -color_range tv");
}

bool MakeCountingClip(const std::string& path, int width, int height, const std::string& rate, int frames,
                      const std::string& outputOptions) {
  // Luma is 16 or 235, the video-range black and white, where CountingBars uses 0 and 255.
  std::string bit = "mod(floor(N/pow(2,floor(X*" + std::to_string(kCodeBits) + "/W))),2)";
  std::string source = "-f lavfi -i \"nullsrc=s=" + std::to_string(width) + "x" + std::to_string(height) +
                       ":r=" + rate + ",format=yuv444p,geq=lum='16+219*" + bit + "':cb=128:cr=128\"";
  return MakeMedia(path, source, "-frames:v " + std::to_string(frames) + " " + outputOptions);
}

}  // namespace orvcap_test
