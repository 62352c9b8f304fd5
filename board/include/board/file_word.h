// What a `file:` source word asks for: the file, whether it repeats, and how its picture is
// fitted into the standard's active picture.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "board/video_standard.h"
#include "host/expected.h"

namespace board {

enum class Fit {
  Aspect,   // the picture at its own shape inside the 4:3 active picture, black bars around it
  Stretch,  // the picture filling the active picture
};

struct FileInput {
  std::string path;
  bool loop = false;  // start again at the end instead of losing the signal
  Fit fit = Fit::Aspect;
  bool standardGiven = false;  // the word named the standard; else the file's rate decides it
  bool operator==(const FileInput&) const = default;
};

// What a file word says: the file source, and the standard when the word names one.
struct FileWordRead {
  FileInput file;
  std::optional<Standard> standard;
};

// Reads what follows "file:" in a source word, PATH[:pal|ntsc][:loop][:fit=stretch|aspect]:
// the words at the end that name an option are options, the rest is the path. A last word of
// the path that is no option, where the path names no file but the path without the word does,
// is refused as an unknown file option.
host::Expected<FileWordRead> ParseFileWord(std::string_view words);
// The words that describe a file source, as the parser reads them (without "file:").
std::string FileWord(const FileInput& file, Standard standard);

}  // namespace board
