#include "board/file_word.h"

#include <vector>

namespace board {

host::Expected<FileWordRead> ParseFileWord(std::string_view words) {
  std::vector<std::string_view> parts;
  for (std::size_t at; (at = words.rfind(':')) != std::string_view::npos; words = words.substr(0, at)) {
    parts.push_back(words.substr(at + 1));
  }
  parts.push_back(words);
  // parts holds the words from the last to the first; options are taken from the end.
  FileWordRead read;
  bool loop = false, fit = false;
  std::size_t options = 0;
  for (; options + 1 < parts.size(); ++options) {
    std::string_view part = parts[options];
    if (part == "pal" || part == "ntsc") {
      if (read.file.standardGiven) return host::Error{"a file source takes one standard"};
      read.file.standardGiven = true;
      read.standard = part == "pal" ? Standard::Pal : Standard::Ntsc;
    } else if (part == "loop" && !loop) {
      loop = read.file.loop = true;
    } else if ((part == "fit=stretch" || part == "fit=aspect") && !fit) {
      fit = true;
      read.file.fit = part == "fit=stretch" ? Fit::Stretch : Fit::Aspect;
    } else {
      break;
    }
  }
  for (std::size_t i = parts.size(); i-- > options;) {
    read.file.path += parts[i];
    if (i > options) read.file.path += ':';
  }
  if (read.file.path.empty()) {
    return host::Error{"file: needs the path of a video file or image (file:PATH[:pal|ntsc][:loop][:fit=stretch])"};
  }
  return read;
}

std::string FileWord(const FileInput& file, Standard standard) {
  std::string word = file.path + ":" + NameOf(standard);
  if (file.loop) word += ":loop";
  if (file.fit == Fit::Stretch) word += ":fit=stretch";
  return word;
}

}  // namespace board
