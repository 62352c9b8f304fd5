// The per-pixel work of the board, in tight loops over plain arrays that the compiler
// vectorises: gathering the decoder's samples from a source line, the decoder's luma and chroma
// processing with the conversion to RGB555 that the capture unit's video port does, and the
// engine's scaling and filtering of RGB555 lines.
#pragma once

#include <cstdint>

#include "board/decoder.h"

namespace board {

// The decoder's processing as constants for the pixel loop (gains in 1/1024).
struct DecodeParams {
  int yGain = 1024, uGain = 1024, vGain = 1024;
  int yOffset = 16;  // black level plus BRIGHT
  int yMin = 16, yMax = 253, cMin = 2, cMax = 253;
  bool operator==(const DecodeParams&) const = default;
};
// `colour` false: the colour decoder has not locked, chroma is dropped (a monochrome picture).
DecodeParams MakeDecodeParams(const PictureControls& controls, bool colour);

// Y' = clip(16 + (Y' - 16) x contrast + BRIGHT), Cb = clip(128 + (Cb - 128) x U gain), Cr the
// same with the V gain, then limited-range Y'CbCr to R'G'B' (ITU-R BT.601) packed as RGB555.
void DecodeToRgb555(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, int n,
                    const DecodeParams& params, std::uint16_t* out);
// The same for every second sample: y[2i], cb[2i], cr[2i].
void DecodeStep2ToRgb555(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr, int n,
                         const DecodeParams& params, std::uint16_t* out);

// Sampling a source line at mapped columns: dst[i] = src[map[i]].
void GatherMapped(const std::uint8_t* src, const std::int32_t* map, int n, std::uint8_t* dst);

// Scaling an RGB555 line: dst[i] = src[i]; dst[2i] = dst[2i+1] = src[i]; dst[i] = src[map[i]].
void CopyRow(const std::uint16_t* src, int n, std::uint16_t* dst);
void DoubleRow(const std::uint16_t* src, int n, std::uint16_t* dst);
// MapRow's source line holds `srcWidth` pixels, and every map[i] is below it.
void MapRow(const std::uint16_t* src, int srcWidth, const std::int32_t* map, int n, std::uint16_t* dst);
// The 3-tap low-pass (1 2 1) / 4 on each of R, G and B (rounded down); the end pixels repeat
// themselves.
void FilterRow(const std::uint16_t* src, int n, std::uint16_t* dst);
// FilterRow of the doubled line (DoubleRow) of `n` pixels, in one pass: 2n pixels.
void FilterDoubledRow(const std::uint16_t* src, int n, std::uint16_t* dst);

}  // namespace board
