// Writing a whole file so that a failure leaves no part of it behind.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "host/expected.h"

namespace writers {

// Writes `bytes` to a new file beside `path` and renames it over `path` once it is complete and
// on the disk, so that a failure (a full disk, a size limit) leaves any file at `path` as it was
// and no new file behind. A symbolic link at `path` is followed: the file it names is replaced
// and the link stays. A file that exists and is not a regular one (a device, a FIFO) is written
// in place. The error reads "cannot write PATH: REASON".
host::Status WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace writers
