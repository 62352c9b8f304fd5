// Replacing a file so that a crash at any moment leaves either the old or the new content.
#pragma once

#include <string>
#include <string_view>

namespace win16 {

// Writes `content` to a new file beside `path`, flushes it to the disk, renames it over `path`
// and flushes the folder. Missing folders on the way are created (mode 0700). A symbolic link at
// `path` is followed, so the file it names is replaced and the link stays. On failure the file
// at `path` is untouched, no temporary file is left, and `error` says why.
bool ReplaceFileAtomically(const std::string& path, std::string_view content, std::string& error);

// Reads a whole file. `missing` is set when there is no such file (and false is returned).
bool ReadWholeFile(const std::string& path, std::string& content, bool& missing, std::string& error);

}  // namespace win16
