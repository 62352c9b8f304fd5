/*
 * Takes an flock lock on a hidden file beside the target, so that replacing the target by a rename
 * leaves the locked inode alone.
 */
#include "files/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>

#include "files/atomic_file.h"

namespace win16 {

std::string LockFilePath(const std::string& path) {
  const std::filesystem::path target = FollowLink(path);
  return (target.parent_path() / ("." + target.filename().string() + ".lock")).string();
}

bool LockExclusively(const std::string& path, UniqueFd& lock, std::string& error) {
  const std::string lockPath = LockFilePath(path);
  if (!MakeFolders(std::filesystem::path(lockPath).parent_path(), error)) return false;
  // O_CLOEXEC keeps a program started by exec from inheriting the descriptor, and the lock with
  // it.
  UniqueFd fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (!fd) {
    error = "cannot open the lock " + lockPath + ": " + std::strerror(errno);
    return false;
  }
  while (::flock(fd.Get(), LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    error = "cannot lock " + lockPath + ": " + std::strerror(errno);
    return false;
  }
  // Handed over only once locked; a failure leaves the caller's lock as it was.
  lock = std::move(fd);
  return true;
}

}  // namespace win16
