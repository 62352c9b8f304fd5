// The file sources of a board configuration, checked before the driver loads.
#pragma once

#include "board/board_config.h"
#include "board/file_player_module.h"
#include "board/video_standard.h"
#include "host/expected.h"

namespace board {

// The standard a file of this frame rate plays in: PAL when the rate is nearer 25 or 50 than
// 30000/1001 or 60000/1001 (or unknown), else NTSC.
Standard StandardForRate(FrameRate rate);
// Checks that every file source of `config` plays, and gives those whose word named no standard
// the standard of their file's rate. An error in one line naming the file and the reason, or the
// file player module when it cannot be loaded.
host::Status ResolveFileSources(BoardConfig& config);

}  // namespace board
