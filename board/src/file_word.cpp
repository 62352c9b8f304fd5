#include "board/file_word.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <vector>

#include "win16/host/printable.h"

namespace board {
namespace {

// Every word the parser takes after the path.
constexpr std::string_view kOptionWords[] = {"pal", "ntsc", "loop", "fit=stretch", "fit=aspect"};

bool IsOptionWord(std::string_view word) {
  return std::find(std::begin(kOptionWords), std::end(kOptionWords), word) != std::end(kOptionWords);
}

std::string OptionWords() {
  std::string list;
  for (std::string_view word : kOptionWords) list += (list.empty() ? "" : ", ") + std::string(word);
  return list;
}

bool Names(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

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
  // A last word that is no option is part of the path only where the path with it names a file:
  // beside a file of the path without it, it is a misspelt option.
  if (options + 1 < parts.size() && !IsOptionWord(parts[options])) {
    const std::string_view word = parts[options];
    const std::string shorter = read.file.path.substr(0, read.file.path.size() - word.size() - 1);
    if (!Names(read.file.path) && Names(shorter)) {
      return host::Error{"unknown file option " + win16::Printable(word) + " (" + OptionWords() + ")"};
    }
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
