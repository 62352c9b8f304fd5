/*
 * Reads a whole regular file into memory, up to the size limit of its FileKind. The file is opened
 * first and then examined by CheckOpened through the descriptor, so the type and size checks apply
 * to the very file that is read, even if the path comes to name another one meanwhile.
 * CheckBoundedFile runs the same checks without reading the content.
 */
#include "win16/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace win16 {
namespace {

// What a file that is not a regular one is, for the message; nullptr for another kind.
const char* TypeOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return nullptr;
}

class File {
 public:
  // O_NONBLOCK lets the open of a FIFO return without waiting for a writer, so CheckOpened can
  // refuse it by type; O_NOCTTY keeps a terminal from becoming the controlling one.
  explicit File(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)), openError_(fd_ < 0 ? errno : 0) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int fd() const { return fd_; }
  int OpenError() const { return openError_; }

 private:
  // Declared before openError_, because members are initialised in this order and openError_ tests
  // fd_ and takes errno from its open.
  int fd_;
  int openError_;
};

std::string Prefix(const std::string& path, const FileKind& kind) {
  return "cannot read " + (kind.name.empty() ? std::string() : std::string(kind.name) + " ") + path + ": ";
}

// Checks the opened file; its size in `size`.
bool CheckOpened(const std::string& path, const FileKind& kind, const File& file, std::uint64_t& size,
                 std::string& error, bool* missing) {
  if (missing != nullptr) *missing = false;
  if (file.fd() < 0) {
    if (missing != nullptr) *missing = file.OpenError() == ENOENT;
    error = Prefix(path, kind) + std::strerror(file.OpenError());
    return false;
  }
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) {
    // Saved first, since building the message may allocate and change errno.
    const int statError = errno;
    error = Prefix(path, kind) + std::strerror(statError);
    return false;
  }
  const std::string prefix = Prefix(path, kind);
  if (!S_ISREG(st.st_mode)) {
    const char* type = TypeOf(st.st_mode);
    error = prefix + "it is " + (type != nullptr ? std::string(type) + ", not a regular file" : "not a regular file");
    return false;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  // A size equal to the limit passes: with maxBytes 100, a file of 100 bytes is accepted and one
  // of 101 refused.
  if (size > kind.maxBytes) {
    error = prefix + "it is " + std::to_string(size) + " bytes, over the limit of " + std::to_string(kind.maxBytes);
    return false;
  }
  return true;
}

}  // namespace

bool ReadBoundedFile(const std::string& path, const FileKind& kind, std::string& content, std::string& error,
                     bool* missing) {
  content.clear();
  File file(path);
  std::uint64_t size = 0;
  if (!CheckOpened(path, kind, file, size, error, missing)) return false;
  content.resize(size);
  ssize_t n = 0;
  do {
    n = ::read(file.fd(), content.data(), content.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    const int readError = errno;
    error = Prefix(path, kind) + std::strerror(readError);
    content.clear();
    return false;
  }
  // With size 100 and only 60 bytes read, the content is dropped rather than returned in part; an
  // empty file gives 0 for both and passes.
  if (static_cast<std::uint64_t>(n) != size) {
    error = Prefix(path, kind) + "it changed while it was read";
    content.clear();
    return false;
  }
  return true;
}

bool CheckBoundedFile(const std::string& path, const FileKind& kind, std::string& error) {
  File file(path);
  std::uint64_t size = 0;
  return CheckOpened(path, kind, file, size, error, nullptr);
}

}  // namespace win16
