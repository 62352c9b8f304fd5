// Whether a container can be written to an output that cannot seek (standard output, a pipe): as
// libavformat writes and reads it. A container that tells its stream's length in what it writes
// first must come back to fill it in once the frames are in; without seeking its muxer either
// refuses the output (MP4, MOV) or leaves a length no reader should believe (AVI's header then
// tells 1 GiB frames). NUT, Matroska and MPEG-TS tell no length they cannot know.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include "writers/video_format.h"

namespace writers {

// True when the container of `context` (an output context with its streams, not opened, which
// this writes to memory and leaves closed) needs an output it can seek in: its header and trailer
// of an empty stream, written where it cannot seek, are refused, or read back as a stream that
// has a length.
bool NeedsSeeking(AVFormatContext* context);

}  // namespace writers
