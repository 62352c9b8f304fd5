// The files a run writes must be none of the files the same run reads or keeps: a video, an image
// or the trace written over the registry store, the driver module, its companion, the board file,
// a file source, a script or the other output would destroy it (and the registry store would be
// saved over the video in turn).
#pragma once

#include <span>
#include <string>

#include "client/context.h"
#include "host/expected.h"

namespace client {

// Success when `output` (of capture, snapshot, a screenshot, a buffer the send verb writes) is
// none of the run's own files nor of `verbFiles`; otherwise an error naming the one it is. (The
// trace is checked against the outputs the verb's options name before.)
// Two names are one file when both exist and are the same regular file (device and inode),
// or when neither exists yet and they are one path once made absolute, with the symbolic links
// and dots of the folders that exist resolved. Devices such as /dev/null may be shared.
host::Status RefuseOutputOfTheRun(const Context& context, const std::string& output,
                                  std::span<const NamedFile> verbFiles = {});

// The same for the trace file (--trace), checked before it is opened, against the run's files
// and `verbFiles`, the files the verb's options name.
host::Status RefuseTraceOfTheRun(const Context& context, std::span<const NamedFile> verbFiles);

}  // namespace client
