// The room a video writer keeps on the disk ahead of what it writes (OutputFile::Reserve), so that
// a frame that does not fit is refused before it reaches the file and the file can still be
// finished with the frames before it.
#pragma once

#include <cstdint>

namespace writers {

// Room kept for what a container adds to a frame (chunk header, padding, a sync point).
inline constexpr std::int64_t kChunkRoom = 64;

// What finishing a file of `frames` frames may add to it at most: AVI's idx1 and OpenDML index
// (24 bytes a frame), NUT's index and repeated headers, and the closing chunks.
inline std::int64_t TrailerRoom(std::uint64_t frames) {
  constexpr std::int64_t kFixed = 4096;
  constexpr std::int64_t kPerFrame = 64;
  return kFixed + static_cast<std::int64_t>(frames) * kPerFrame;
}

}  // namespace writers
