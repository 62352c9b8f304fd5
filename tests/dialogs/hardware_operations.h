// Names the hardware operations in a sequence of escapes, so that dialog tests can say which
// operations a user's action caused: "SelectInput(S-Video)", "SetPicture(108,127,127)",
// "DetectStandard", "ApplyVideoStandard(PAL)", "SetFilters(bob)", "SetCaptureSize(176x144)".
// Escapes that belong to no known operation appear as "escape CODE".
#pragma once

#include <string>
#include <vector>

#include "support/scripted_display_driver.h"

namespace orvcap_test {

std::vector<std::string> Operations(const std::vector<orvcap_test::EscapeRecord>& records);

// The status byte that the decoder reports for a PAL (625-line) or NTSC signal.
constexpr BYTE kStatusPal = 0x10, kStatusNtsc = 0x00;

}  // namespace orvcap_test
