#include "writers/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace writers {
namespace {

namespace fs = std::filesystem;

constexpr int kTemporaryNameTries = 16;
constexpr mode_t kNewFileMode = 0666;  // before the umask

// "cannot write PATH: " and the failure of the last call, in errno.
std::string Failure(const std::string& path) {
  const int failure = errno;
  return "cannot write " + path + ": " + std::strerror(failure);
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

bool WriteInPlace(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = Failure(path);
    return false;
  }
  bool ok = WriteAll(fd, bytes);
  if (!ok) error = Failure(path);
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = Failure(path);
  }
  return ok;
}

// Creates a file of a new name beside `target`; -1 with errno on failure.
int CreateTemporary(const fs::path& target, std::string& temporary) {
  static std::atomic<unsigned> counter{0};
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  for (int i = 0; i < kTemporaryNameTries; ++i) {
    temporary = (folder / ("." + target.filename().string() + ".tmp." + std::to_string(::getpid()) + "." +
                           std::to_string(counter.fetch_add(1))))
                    .string();
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, kNewFileMode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error) {
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) return WriteInPlace(path, bytes, error);
  std::error_code ec;
  fs::path target = exists ? fs::canonical(path, ec) : fs::path(path);
  if (ec) target = path;

  std::string temporary;
  int fd = CreateTemporary(target, temporary);
  if (fd < 0) {
    error = Failure(path);
    return false;
  }
  if (exists) ::fchmod(fd, existing.st_mode & 07777);  // the replaced file's mode stays
  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  if (!ok) error = Failure(path);
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = Failure(path);
  }
  if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
    ok = false;
    error = Failure(path);
  }
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

}  // namespace writers
