/*
 * Reads or checks a file on two conditions, that it is a regular one and no larger than its kind
 * allows, and words the reason when it is not. Each entry point opens the file and judges the
 * identity OpenToRead filled in, so the checks and the read concern the same open file. ProblemOf
 * holds the rules; CheckOpened adds the missing flag and the message prefix.
 */
#include "win16/files/bounded_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/atomic_file.h"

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

std::string Prefix(const std::string& path, const FileKind& kind) {
  // A kind named "settings" and the path a.ini give "cannot read settings a.ini: "; a kind without
  // a name leaves no double space.
  return "cannot read " + (kind.name.empty() ? std::string() : std::string(kind.name) + " ") + path + ": ";
}

// Why the opened file is not one of `kind`, or "" when it is; its size in `size`.
std::string ProblemOf(const FileKind& kind, const FileIdentity& identity, std::uint64_t& size) {
  // This comes first because without an opened file the type and size tell nothing.
  if (identity.openError != 0) return std::strerror(identity.openError);
  if (identity.type != S_IFREG) {
    const char* type = TypeOf(identity.type);
    return "it is " + (type != nullptr ? std::string(type) + ", not a regular file" : "not a regular file");
  }
  size = static_cast<std::uint64_t>(identity.size);
  if (size > kind.maxBytes) {
    return "it is " + std::to_string(size) + " bytes, over the limit of " + std::to_string(kind.maxBytes);
  }
  return {};
}

// Checks the opened file; its size in `size`.
bool CheckOpened(const std::string& path, const FileKind& kind, const UniqueFd& file, const FileIdentity& identity,
                 std::uint64_t& size, std::string& error, bool* missing) {
  // Written on success too, so no stale value stays; an error other than ENOENT gives false.
  if (missing != nullptr) *missing = !file && identity.openError == ENOENT;
  std::string problem = ProblemOf(kind, identity, size);
  if (problem.empty()) return true;
  error = Prefix(path, kind) + problem;
  return false;
}

}  // namespace

bool ReadBoundedFile(const std::string& path, const FileKind& kind, std::string& content, std::string& error,
                     bool* missing) {
  content.clear();
  FileIdentity identity;
  const UniqueFd file = OpenToRead(path, identity);
  std::uint64_t size = 0;
  if (!CheckOpened(path, kind, file, identity, size, error, missing)) return false;
  content.resize(size);
  ssize_t n = 0;
  do {
    n = ::read(file.Get(), content.data(), content.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    // Saved first, as building the message may change errno.
    const int readError = errno;
    error = Prefix(path, kind) + std::strerror(readError);
    content.clear();
    return false;
  }
  // A file cut from 100 to 60 bytes after it was opened gives n = 60 against a size of 100. An
  // empty file gives 0 for both and succeeds.
  if (static_cast<std::uint64_t>(n) != size) {
    error = Prefix(path, kind) + "it changed while it was read";
    content.clear();
    return false;
  }
  return true;
}

bool CheckBoundedFile(const std::string& path, const FileKind& kind, std::string& error) {
  FileIdentity identity;
  const UniqueFd file = OpenToRead(path, identity);
  std::uint64_t size = 0;
  return CheckOpened(path, kind, file, identity, size, error, nullptr);
}

std::string BoundedFileProblem(const std::string& path, const FileKind& kind) {
  FileIdentity identity;
  const UniqueFd file = OpenToRead(path, identity);
  std::uint64_t size = 0;
  return ProblemOf(kind, identity, size);
}

}  // namespace win16
