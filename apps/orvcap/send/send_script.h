// The script of orvcap send, read line by line: a regular file read whole, or standard input as
// it comes, and each line parsed as one JSON object. Every part of it is bounded, so that no
// script (a device, an endless line, a nesting without end) makes the tool grow without limit or
// run out of stack: the file's size, a line's length and how deep a line nests objects and
// arrays. Every reader of a line's JSON (the blocks, the numbers, the messages that quote a
// value) follows its nesting, so the bound on nesting bounds their recursion too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/expected.h"

namespace tool::send {

// Far above any script written by hand or generated for a test run.
constexpr std::uint64_t kMaxScriptBytes = 4u << 20;  // a script file
constexpr std::size_t kMaxLineBytes = 64u << 10;     // one line, its newline not counted
constexpr int kMaxNesting = 32;                      // objects and arrays in one another, the line's own included

// The lines of one script.
class ScriptLines {
 public:
  // The file at `path` (a regular file of at most kMaxScriptBytes), or standard input for "-".
  static host::Expected<ScriptLines> Open(const std::string& path);
  // A script given as text.
  static ScriptLines FromText(std::string text);

  // The next line, without its newline, in `line`; false at the end of the script. A line longer
  // than kMaxLineBytes is an error, found once that many bytes of it are read.
  host::Expected<bool> Next(std::string& line);

 private:
  explicit ScriptLines(int fd) : fd_(fd) {}
  // Reads more of standard input onto the buffer; false at its end.
  host::Expected<bool> ReadMore();

  int fd_ = -1;  // standard input, or -1 when the whole script is in the buffer
  std::string buffer_;
  std::size_t at_ = 0;  // where the next line starts in the buffer
};

// Whether a line is skipped: empty, blanks only, or a comment starting with #.
bool IsSkippedLine(std::string_view line);

// The line as a JSON object. Refused with one line when it is not JSON, nests deeper than
// kMaxNesting or is not an object.
host::Expected<nlohmann::json> ParseLine(std::string_view line);

}  // namespace tool::send
