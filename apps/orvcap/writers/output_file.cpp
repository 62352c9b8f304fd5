#include "writers/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace writers {
namespace {

namespace fs = std::filesystem;

constexpr int kTemporaryNameTries = 16;
constexpr mode_t kNewFileMode = 0666;  // before the umask
// Room is taken ahead in steps of at least this, so that a file that grows by a frame at a time
// asks the file system for room once a step rather than once a frame.
constexpr std::int64_t kReserveStep = std::int64_t{32} << 20;

std::string Reason(int code) { return std::strerror(code); }

// A link names the file it points to: that file is the one replaced.
fs::path FileNamed(const std::string& path) {
  std::error_code ec;
  if (!fs::is_symlink(path, ec)) return path;
  fs::path target = fs::weakly_canonical(path, ec);
  return ec ? fs::path(path) : target;
}

fs::path TemporaryName(const fs::path& path) {
  static std::atomic<unsigned> counter{0};
  return path.parent_path() / ("." + path.filename().string() + ".orvcap-" + std::to_string(::getpid()) + "-" +
                               std::to_string(counter.fetch_add(1)) + ".part");
}

// posix_fallocate's answers that mean the file cannot keep room ahead, rather than that there is none.
bool CannotReserve(int code) { return code == EOPNOTSUPP || code == EINVAL || code == ENODEV || code == ESPIPE; }

}  // namespace

host::Expected<std::unique_ptr<OutputFile>> OutputFile::Create(const std::string& pathText) {
  const fs::path path = FileNamed(pathText);
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return host::Error{"cannot write " + pathText + ": it is a folder"};
  std::unique_ptr<OutputFile> file(new OutputFile);
  file->path_ = path.string();
  if (exists && !S_ISREG(st.st_mode)) {  // a device or a pipe: nothing to replace
    file->fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    file->seekable_ = file->fd_ >= 0 && ::lseek(file->fd_, 0, SEEK_CUR) >= 0;
  } else {
    // A name left by a writer that was killed is passed over.
    for (int tries = 0; tries < kTemporaryNameTries && file->fd_ < 0; ++tries) {
      file->temp_ = TemporaryName(path).string();
      file->fd_ = ::open(file->temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
      if (file->fd_ < 0 && errno != EEXIST) break;
    }
    if (file->fd_ >= 0 && exists) ::fchmod(file->fd_, st.st_mode & 07777);  // keep the file's mode
    file->seekable_ = file->reservable_ = true;
  }
  if (file->fd_ < 0) {
    host::Error error{"cannot write " + pathText + ": " + Reason(errno)};
    file->temp_.clear();
    return error;
  }
  return file;
}

host::Expected<std::unique_ptr<OutputFile>> OutputFile::OfStandardOutput() {
  std::unique_ptr<OutputFile> file(new OutputFile);
  file->path_ = "standard output";
  file->fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (file->fd_ < 0) return host::Error{"cannot write standard output: " + Reason(errno)};
  // Written as a stream even where it could seek: what it was opened on (a file to append to, one
  // already written into) is not ours to write over from its start.
  return file;
}

OutputFile::~OutputFile() { Discard(); }

host::Status OutputFile::Write(std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    ssize_t n = seekable_ ? ::pwrite(fd_, data.data(), data.size(), position_) : ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return host::Error{Reason(errno)};
    }
    data = data.subspan(static_cast<std::size_t>(n));
    position_ += n;
    end_ = std::max(end_, position_);
  }
  return {};
}

host::Status OutputFile::Write(std::initializer_list<std::span<const std::uint8_t>> parts) {
  constexpr std::size_t kMostParts = 8;
  std::array<iovec, kMostParts> vectors{};
  std::size_t count = 0;
  for (std::span<const std::uint8_t> part : parts) {
    if (part.empty()) continue;
    if (count == vectors.size()) return host::Error{"too many parts for one write"};
    vectors[count++] = {const_cast<std::uint8_t*>(part.data()), part.size()};
  }
  iovec* next = vectors.data();
  while (count > 0) {
    ssize_t n = seekable_ ? ::pwritev(fd_, next, static_cast<int>(count), position_)
                          : ::writev(fd_, next, static_cast<int>(count));
    if (n < 0) {
      if (errno == EINTR) continue;
      return host::Error{Reason(errno)};
    }
    position_ += n;
    end_ = std::max(end_, position_);
    // What a short write left: the parts not reached, the first of them from where it stopped.
    auto left = static_cast<std::size_t>(n);
    while (count > 0 && left >= next->iov_len) {
      left -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<std::uint8_t*>(next->iov_base) + left;
      next->iov_len -= left;
    }
  }
  return {};
}

bool OutputFile::Seek(std::int64_t position) {
  if (!seekable_ || position < 0) return false;
  position_ = position;
  return true;
}

host::Status OutputFile::Reserve(std::int64_t end) {
  if (!reservable_ || end <= reserved_) return {};
  const std::int64_t ahead = std::max(end, reserved_ + kReserveStep);
  int rc = ::posix_fallocate(fd_, reserved_, ahead - reserved_);
  if (rc == 0) {
    reserved_ = ahead;
    return {};
  }
  // Where the step does not fit (a nearly full disk, the file size limit), the room asked for may.
  if (ahead > end && !CannotReserve(rc)) rc = ::posix_fallocate(fd_, reserved_, end - reserved_);
  if (rc == 0) {
    reserved_ = end;
    return {};
  }
  if (CannotReserve(rc)) {
    reservable_ = false;
    return {};
  }
  return host::Error{Reason(rc)};
}

host::Status OutputFile::Commit() {
  if (fd_ < 0) return host::Error{"the file is closed"};
  bool ok = true;
  std::string error;
  auto fail = [&](const char* what) {
    if (ok) error = std::string(what) + " " + path_ + ": " + Reason(errno);
    ok = false;
  };
  if (!temp_.empty()) {
    if (::ftruncate(fd_, end_) != 0) fail("cannot cut the room kept in");
    if (::fsync(fd_) != 0) fail("cannot flush");
  }
  if (::close(fd_) != 0) fail("cannot write");
  fd_ = -1;
  if (temp_.empty()) return ok ? host::Status{} : host::Error{error};
  if (ok && ::rename(temp_.c_str(), path_.c_str()) != 0) fail("cannot replace");
  if (!ok) {
    ::unlink(temp_.c_str());
    temp_.clear();
    return host::Error{error};
  }
  temp_.clear();
  // The rename itself reaches the disk with the folder.
  fs::path folder = fs::path(path_).parent_path();
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

void OutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

}  // namespace writers
