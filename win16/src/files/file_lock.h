// An exclusive lock between processes on a file, taken on a lock file beside it.
#pragma once

#include <string>

#include "files/unique_fd.h"

namespace win16 {

// The lock file of `path`: ".NAME.lock" beside the file a symbolic link at `path` names, so that
// every path to one file shares one lock.
std::string LockFilePath(const std::string& path);
// Waits for the lock of `path` (creating its folder and lock file when missing); it is held
// until `lock` is closed. False, and `error` says why, when it cannot be taken.
bool LockExclusively(const std::string& path, UniqueFd& lock, std::string& error);

}  // namespace win16
