// Test media made at test time by the ffmpeg program from its own generated sources, so that no
// binary media lives in the tree.
#pragma once

#include <string>

namespace orvcap_test {

// Runs `ffmpeg -v error -y INPUTS OUTPUT_OPTIONS PATH`; true when the file was written.
bool MakeMedia(const std::string& path, const std::string& inputs, const std::string& outputOptions);

// Runs `ffmpeg -v error INPUTS -f yuv4mpegpipe - | x264 --quiet --demuxer y4m OPTIONS -o PATH -`:
// a bare H.264 stream from x264's own program, for what only it writes (pulldown, whose pictures
// last three fields or two); true when the file was written.
bool MakeX264Stream(const std::string& path, const std::string& inputs, const std::string& x264Options);

// The lavfi filter that draws picture N of a counting clip (see MakeCountingClip) on gray frames.
std::string CountingBars();

// A losslessly coded clip (FFV1 in Matroska, Y'CbCr 4:4:4, BT.601) of `frames` flat pictures at
// `rate`, picture N of luma `luma` (an ffmpeg expression in N) and the given colour difference.
bool MakeFlatClip(const std::string& path, int width, int height, const std::string& rate, int frames,
                  const std::string& luma, int cb, int cr, const std::string& extraFilters = "");

// A clip whose picture N carries N in binary as kCodeBits vertical bars across the picture,
// least significant on the left: white for a 1, black for a 0.
constexpr int kCodeBits = 10;
bool MakeCountingClip(const std::string& path, int width, int height, const std::string& rate, int frames,
                      const std::string& outputOptions = "-c:v ffv1 -pix_fmt yuv444p");

}  // namespace orvcap_test
