// Files that several processes share: replaced so that a crash at any moment leaves either the
// old or the new content, read only when they are regular files of a bounded size, and told
// apart from what stood at the same path before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "files/unique_fd.h"

namespace win16 {

// What fstat tells of the file at a path when it was opened. A file replaced since (another
// inode), or rewritten in place (another size or modification time), differs. While the file is
// held open its inode cannot be given to another file.
struct FileIdentity {
  int openError = -1;      // 0 when it was opened; else errno (ENOENT: no such file); -1: never looked
  std::uint32_t type = 0;  // st_mode & S_IFMT
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
  // There is something at the path, and it is not a regular file.
  bool OtherThanRegularFile() const;
};

FileIdentity IdentityOf(int fd);

// Opens `path` to read it, without waiting when it is a FIFO or a device, and never making a
// terminal the process's controlling one; `identity` tells what was found. An empty descriptor
// when it could not be opened.
UniqueFd OpenToRead(const std::string& path, FileIdentity& identity);
// Reads the whole of a file opened by OpenToRead. False, and `error` "path: why", when it is not
// a regular file, holds more than `maxSize` bytes or cannot be read.
bool ReadRegularFile(int fd, const FileIdentity& identity, const std::string& path, std::size_t maxSize,
                     std::string& content, std::string& error);

// Whether this process may write the file at `path`; true when there is none. A file that
// access(2) keeps this process from writing (its mode, a read-only mount) may not be written, nor
// one whose mode gives no one the right to write it: root passes every access(2) check, and such
// a mode is the sign that the file was made read-only on purpose. False with `error` ("cannot
// write PATH: why").
bool MayWrite(const std::filesystem::path& path, std::string& error);

// Writes `content` to a new file beside `path`, flushes it to the disk, renames it over `path`
// and flushes the folder. Missing folders on the way are created (mode 0700). A symbolic link at
// `path` is followed, so the file it names is replaced and the link stays; a file this process
// may not write (MayWrite) is not replaced. On failure the file at `path` is untouched, no
// temporary file is left, and `error` says why. `written` is the new file, still open.
bool ReplaceFileAtomically(const std::string& path, std::string_view content, UniqueFd& written, std::string& error);
// The two halves of ReplaceFileAtomically, for a file written over time. CreateReplacement makes
// a new file beside `path` (a symbolic link at `path` followed: `target` is the file it names),
// with the mode of the file it is to replace; `temp` is its name. Empty, with errno set and
// `error` saying why, when it cannot be made; the folder must exist.
UniqueFd CreateReplacement(const std::string& path, std::filesystem::path& target, std::string& temp,
                           std::string& error);
// Puts the replacement, written and flushed to the disk, in the place of `target` and flushes
// the folder. With `overExisting` false it takes the place only where no file is: `existed` then
// tells that a file was there and is left as it was. The temporary is gone afterwards either way.
bool PutReplacementInPlace(const std::string& temp, const std::filesystem::path& target, bool overExisting,
                           bool& existed, std::string& error);
// Removes the temporary files ReplaceFileAtomically makes for `path` (".NAME.tmp.PID.N"), left
// by writers that died. Only safe while no writer of `path` can be at work.
void RemoveTemporaries(const std::string& path);

// The file a chain of symbolic links at `path` ends in.
std::filesystem::path FollowLink(const std::filesystem::path& path);
// mkdir -p with mode 0700 for the folders it creates.
bool MakeFolders(const std::filesystem::path& folder, std::string& error);

}  // namespace win16
