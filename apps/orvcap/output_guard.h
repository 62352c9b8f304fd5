// The file a verb writes (capture, snapshot, a screenshot) must be none of the files the same run
// reads or keeps: a video or an image written over the registry store, the driver module, the
// board file or the trace would destroy it (and the registry store would be saved over the video
// in turn).
#pragma once

#include <string>

#include "host/expected.h"
#include "tool.h"

namespace tool {

// Success when `output` is none of the run's own files; otherwise an error naming the one it is.
// Two names are one file when both exist and are the same regular file (device and inode),
// or when neither exists yet and they are one path once made absolute, with the symbolic links
// and dots of the folders that exist resolved. Devices such as /dev/null may be shared.
host::Status RefuseOutputOfTheRun(const Context& context, const std::string& output);

}  // namespace tool
