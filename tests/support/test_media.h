// Test media made at test time by the ffmpeg program from its own generated sources, so that no
// binary media lives in the tree.
#pragma once

#include <string>

namespace orvcap_test {

// Runs `ffmpeg -v error -y INPUTS OUTPUT_OPTIONS PATH`; true when the file was written.
bool MakeMedia(const std::string& path, const std::string& inputs, const std::string& outputOptions);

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
