/*
 * Saves files by writing a temporary beside the target and renaming it into place, and reads files
 * through a descriptor whose identity is taken with fstat. ReplaceFileAtomically runs the whole
 * save: MayWrite, MakeFolders, CreateReplacement, write and flush, then PutReplacementInPlace. The
 * last two helpers also work apart, with the caller filling the file between them. For reading,
 * OpenToRead gives the descriptor and the FileIdentity that ReadRegularFile needs. Reason reads
 * errno, so it has to run before any further system call.
 */
#include "files/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace win16 {
namespace {

constexpr int kTemporaryNameAttempts = 64;  // names tried before giving up when each is taken
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr mode_t kAnyoneWrites = S_IWUSR | S_IWGRP | S_IWOTH;

std::string Reason(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

std::string TemporaryPrefix(const std::filesystem::path& path) { return "." + path.filename().string() + ".tmp."; }

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "PID.N", what follows the prefix in the name of a temporary.
bool IsTemporarySuffix(std::string_view suffix) {
  // Splits at the first dot: "12.0" passes, while "12", "12." and "1.2.3" fail, since both sides
  // must be digits only and not empty.
  std::size_t dot = suffix.find('.');
  return dot != std::string_view::npos && AllDigits(suffix.substr(0, dot)) && AllDigits(suffix.substr(dot + 1));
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

// A new file beside `path` under a name no other file has.
UniqueFd CreateTemporary(const std::filesystem::path& path, std::string& temp, std::string& error) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path folder = path.parent_path();
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    temp = (folder / (TemporaryPrefix(path) + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1))))
               .string();
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return UniqueFd(fd);
    // A taken name, perhaps left by an earlier process with the same id, is worth another number;
    // other errors end the attempts at once.
    if (errno != EEXIST) break;
  }
  error = Reason("cannot create", temp);
  return UniqueFd();
}

}  // namespace

bool MakeFolders(const std::filesystem::path& folder, std::string& error) {
  if (folder.empty()) return true;
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    error = Reason("cannot create the folder", folder.string());
    return false;
  }
  if (folder.has_parent_path() && folder.parent_path() != folder && !MakeFolders(folder.parent_path(), error)) {
    return false;
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = Reason("cannot create the folder", folder.string());
    return false;
  }
  return true;
}

std::filesystem::path FollowLink(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path target = path;
  // The final target need not exist, so a dangling link gives the path it names. After 40 links
  // the path reached so far is returned.
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(target, ec); ++hops) {
    std::filesystem::path next = std::filesystem::read_symlink(target, ec);
    if (ec) break;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target;
}

// Returns the open temporary and hands back the resolved target and the temporary's name. The
// target's folder must already exist, and on success the caller has to rename or unlink temp.
UniqueFd CreateReplacement(const std::string& pathText, std::filesystem::path& target, std::string& temp,
                           std::string& error) {
  target = FollowLink(pathText);
  UniqueFd fd = CreateTemporary(target, temp, error);
  if (!fd) return fd;
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0) ::fchmod(fd.Get(), old.st_mode & 07777);  // keep the file's mode
  return fd;
}

bool PutReplacementInPlace(const std::string& temp, const std::filesystem::path& target, bool overExisting,
                           bool& existed, std::string& error) {
  existed = false;
  // RENAME_NOREPLACE makes the kernel test for an existing target and rename in one step, so a
  // file created in between is not overwritten.
  const unsigned flags = overExisting ? 0 : RENAME_NOREPLACE;
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), flags) != 0) {
    // A target that is already there sets existed and leaves error alone, so the caller can tell
    // it from other failures; the temporary is removed either way.
    existed = !overExisting && errno == EEXIST;
    if (!existed) error = Reason("cannot replace", target.string());
    ::unlink(temp.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder.
  const std::filesystem::path folder = target.parent_path();
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// A rename needs write permission on the folder, not on the file, so without this check a
// read-only file would be replaced. A file that does not exist yet passes.
bool MayWrite(const std::filesystem::path& path, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    error = Reason("cannot write", path.string());
    return false;
  }
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    error = Reason("cannot write", path.string());
    return false;
  }
  // A privileged process can pass faccessat whatever the mode, so the bits are tested too: 0444 is
  // refused, 0644 goes on.
  if ((st.st_mode & kAnyoneWrites) == 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    error = "cannot write " + path.string() + ": its mode " + mode + " lets no one write it";
    return false;
  }
  return true;
}

bool ReplaceFileAtomically(const std::string& pathText, std::string_view content, UniqueFd& written,
                           std::string& error) {
  const std::filesystem::path target = FollowLink(pathText);
  if (!MayWrite(target, error)) return false;
  if (!MakeFolders(target.parent_path(), error)) return false;
  std::filesystem::path path;
  std::string temp;
  UniqueFd fd = CreateReplacement(pathText, path, temp, error);
  if (!fd) return false;
  bool ok = WriteAll(fd.Get(), content);
  if (!ok) error = Reason("cannot write", temp);
  if (ok && ::fsync(fd.Get()) != 0) {
    ok = false;
    error = Reason("cannot flush", temp);
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  bool existed = false;
  if (!PutReplacementInPlace(temp, path, true, existed, error)) return false;
  // Handed over only on success. The rename kept the inode, so this descriptor refers to the file
  // just put at the target.
  written = std::move(fd);
  return true;
}

void RemoveTemporaries(const std::string& pathText) {
  const std::filesystem::path path = FollowLink(pathText);
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  const std::string prefix = TemporaryPrefix(path);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    // The process id is not compared, so files left by earlier processes go too. For x.ini,
    // .x.ini.tmp.12.0 is removed and .x.ini.tmp.old stays.
    if (name.starts_with(prefix) && IsTemporarySuffix(name.substr(prefix.size()))) {
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
  }
  ::closedir(dir);
}

bool FileIdentity::OtherThanRegularFile() const { return openError == 0 && type != S_IFREG; }

FileIdentity IdentityOf(int fd) {
  FileIdentity identity;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    identity.openError = errno;
    return identity;
  }
  identity.openError = 0;
  identity.type = st.st_mode & S_IFMT;
  identity.device = st.st_dev;
  identity.inode = st.st_ino;
  identity.size = st.st_size;
  identity.modifiedSeconds = st.st_mtim.tv_sec;
  identity.modifiedNanoseconds = st.st_mtim.tv_nsec;
  return identity;
}

UniqueFd OpenToRead(const std::string& path, FileIdentity& identity) {
  // O_NONBLOCK opens a FIFO without waiting for a writer, so its type reaches the identity and
  // ReadRegularFile can refuse it.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    identity = FileIdentity{};
    identity.openError = errno;
    return fd;
  }
  identity = IdentityOf(fd.Get());
  return fd;
}

bool ReadRegularFile(int fd, const FileIdentity& identity, const std::string& path, std::size_t maxSize,
                     std::string& content, std::string& error) {
  content.clear();
  if (identity.openError != 0) {
    errno = identity.openError;
    error = Reason("cannot read", path);
    return false;
  }
  if (identity.type != S_IFREG) {
    error = path + ": not a regular file";
    return false;
  }
  const std::string tooLarge =
      path + ": larger than " + std::to_string(maxSize) + " bytes, the most such a file may hold";
  if (static_cast<std::uint64_t>(identity.size) > maxSize) {
    error = tooLarge;
    return false;
  }
  content.reserve(static_cast<std::size_t>(identity.size));
  std::string chunk(kReadChunk, '\0');
  for (;;) {
    // Reads at an explicit offset, so the descriptor's own position neither matters nor moves and
    // the same descriptor can be read again.
    ssize_t n = ::pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(content.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = Reason("cannot read", path);
      return false;
    }
    if (n == 0) return true;
    // identity.size may be out of date, so the limit is kept here as well: with maxSize 10, 8
    // bytes held and 3 more read, 11 is refused.
    if (content.size() + static_cast<std::size_t>(n) > maxSize) {  // it grew while being read
      error = tooLarge;
      return false;
    }
    content.append(chunk.data(), static_cast<std::size_t>(n));
  }
}

}  // namespace win16
