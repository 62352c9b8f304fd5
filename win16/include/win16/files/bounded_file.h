// Reading a whole file that a user names, safely whatever the name turns out to be: only a
// regular file below a size limit is read, so that a directory, a FIFO or a device is refused at
// once instead of hanging the reader or growing without end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace win16 {

// A kind of file a reader takes: what messages call it ("the board file"; may be empty) and the
// largest size it may have.
struct FileKind {
  std::string_view name;
  std::uint64_t maxBytes = 0;
};

// Reads the regular file at `path` in one read of its size. It is opened without blocking, so a
// FIFO cannot hang the caller. False with a one-line reason in `error` ("cannot read the board
// file PATH: ...") when the file cannot be opened (`missing`, when given, tells that there is no
// such file), is not a regular file or is larger than the kind's limit.
bool ReadBoundedFile(const std::string& path, const FileKind& kind, std::string& content, std::string& error,
                     bool* missing = nullptr);

// The same checks without reading: for a file that another reader (the dynamic loader) opens.
bool CheckBoundedFile(const std::string& path, const FileKind& kind, std::string& error);
// The same checks for a caller whose own message names the file: the reason alone ("it is a
// FIFO, not a regular file", "No such file or directory"), or "" when the file passes them.
std::string BoundedFileProblem(const std::string& path, const FileKind& kind);

}  // namespace win16
