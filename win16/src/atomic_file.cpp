/*
 * Saves text through a temporary file in the target's own folder and a rename, and reads a file
 * whole into a string. ReplaceFileAtomically resolves links and makes the folders, then writes,
 * flushes and closes the temporary before the rename, because the new name must not appear before
 * its content is on the disk. Reason turns failures into text from errno, so it has to run before
 * any further system call.
 */
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace win16 {
namespace {

std::string Reason(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// mkdir -p with mode 0700 for the folders it creates.
bool MakeFolders(const std::filesystem::path& folder, std::string& error) {
  if (folder.empty()) return true;
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    // The stat succeeded and left no error, so errno is set by hand for Reason to report.
    errno = ENOTDIR;
    error = Reason("cannot create the folder", folder.string());
    return false;
  }
  if (folder.has_parent_path() && folder.parent_path() != folder && !MakeFolders(folder.parent_path(), error)) {
    return false;
  }
  // EEXIST is accepted because another process may create the folder between the stat and this
  // call.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = Reason("cannot create the folder", folder.string());
    return false;
  }
  return true;
}

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::filesystem::path FollowLink(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path target = path;
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(target, ec); ++hops) {
    std::filesystem::path next = std::filesystem::read_symlink(target, ec);
    if (ec) break;
    // A relative link counts from the folder that holds it: /a/x pointing to b/y gives /a/b/y. The
    // hop limit ends the loop for links that form a circle.
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target;
}

}  // namespace

bool ReplaceFileAtomically(const std::string& pathText, std::string_view content, std::string& error) {
  const std::filesystem::path path = FollowLink(pathText);
  const std::filesystem::path folder = path.parent_path();
  if (!MakeFolders(folder, error)) return false;

  static std::atomic<unsigned> counter{0};
  // For /a/x.ini, process 12 and counter 0 this gives /a/.x.ini.tmp.12.0. It lies in the target's
  // folder because a rename cannot cross file systems.
  const std::string temp = (folder / ("." + path.filename().string() + ".tmp." + std::to_string(::getpid()) + "." +
                                      std::to_string(counter.fetch_add(1))))
                               .string();
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = Reason("cannot create", temp);
    return false;
  }
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);  // keep the file's mode

  bool ok = WriteAll(fd, content);
  if (!ok) error = Reason("cannot write", temp);
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    error = Reason("cannot flush", temp);
  }
  // Checked because a file system may report a failed write only at close; an earlier error keeps
  // its own text.
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = Reason("cannot write", temp);
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = Reason("cannot replace", path.string());
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder.
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& content, bool& missing, std::string& error) {
  content.clear();
  missing = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Only ENOENT counts as missing; a file that exists but cannot be opened leaves it false.
    missing = errno == ENOENT;
    error = Reason("cannot read", path);
    return false;
  }
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = Reason("cannot read", path);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace win16
