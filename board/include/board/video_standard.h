// The two television standards the board's sources and decoder know: line counts, the active
// picture, and frame and field timing on the platform clock.
#pragma once

#include <cstdint>

namespace board {

enum class Standard { Pal, Ntsc };

struct StandardTiming {
  int frameLines;           // 625 or 525
  int fieldLines;           // whole lines of one field (the half line is not modelled)
  int firstActiveLine;      // field line (from vertical sync) of the first active line
  int activeLinesPerField;  // 288 or 240
  int activeWidth;          // square-pixel samples of the active picture: 768 or 640
  // The active picture within the line, in the decoder's native samples times 4096: where it
  // starts and how long it lasts. A decoder whose table matches the standard samples exactly
  // this span into its output pixels.
  std::int64_t activeStart4096;
  std::int64_t activeLength4096;
  // Frame period as a fraction of microseconds: 40000/1 (PAL) or 1001000/30 (NTSC).
  std::uint64_t periodNumerator;
  std::uint64_t periodDenominator;
};

const StandardTiming& TimingOf(Standard standard);
const char* NameOf(Standard standard);  // "pal" or "ntsc"

// Start of frame `n` on the platform clock (frame 0 starts at 0), in microseconds.
std::uint64_t FrameStartMicros(Standard standard, std::uint64_t n);
// Start of field `field` (0 or 1) of frame `n`: the second field begins half a frame later.
std::uint64_t FieldStartMicros(Standard standard, std::uint64_t n, int field);
// The frame in progress at `micros`.
std::uint64_t FrameAt(Standard standard, std::uint64_t micros);
// The first moment after `micros` at which a frame of each standard begins (they meet every
// 40.04 s: 1001 PAL frames, 1200 NTSC frames). Strictly after, so that a clock read at its very
// start and one read a few microseconds later give the same moment.
std::uint64_t CommonFrameStartAfter(std::uint64_t micros);

}  // namespace board
