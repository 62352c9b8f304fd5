// The driver's frames are DIBs: rows bottom-up, each padded to 4 bytes. GStreamer's raw video is
// top-down with rows at the stride its video info gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace orvcap_gst {

// Copies the `height` rows of `width` 16-bit pixels of `dib` into `top`, top row first, one every
// `stride` bytes. False when `dib` holds fewer rows than that.
bool CopyDibTopDown(std::span<const std::uint8_t> dib, int width, int height, std::uint8_t* top, std::size_t stride);

}  // namespace orvcap_gst
