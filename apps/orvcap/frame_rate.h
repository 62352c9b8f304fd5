// The rate a capture file is written at. The driver takes a frame period in whole microseconds
// and gives at most one frame a frame event of its standard (25 a second for PAL, 30000/1001 for
// NTSC), each at its capture time. The file gives the rate asked for as the fraction it stands
// for (29.97 and 14.985 as NTSC's 30000/1001 and half that, 12.5 as 25/2), or the standard's own
// rate when the driver is asked for as much or more, so that the frames fall on its grid.
#pragma once

#include <string>

#include "host/expected.h"
#include "vfw/capture.h"
#include "writers/video_format.h"

namespace tool {

// The rates --rate takes, in frames a second.
constexpr double kMinRate = 0.1, kMaxRate = 1000.0;

// The fraction a rate of frames a second stands for: NTSC's rates (N x 1000/1001, to the
// hundredth: 29.97, 59.94, 23.976) as such, any other as its decimals make it.
writers::FrameRate RateFraction(double rate);
// The rate of the frame events of the standard the driver uses: PAL's when its external-in
// picture is PAL's size.
host::Expected<writers::FrameRate> StandardRate(vfw::Channel& externalIn);
// Whether that is PAL.
bool IsPalRate(writers::FrameRate rate);
// The rate of a file captured at `asked` frames a second from a source of `source`.
writers::FrameRate FileRate(double asked, writers::FrameRate source);
// "30000/1001"; "15" for a whole number.
std::string FractionText(writers::FrameRate rate);
// "29.97", "15", "12.5": to the hundredth at most.
std::string DecimalText(writers::FrameRate rate);

}  // namespace tool
