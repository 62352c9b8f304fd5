#include "send/send_script.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "win16/files/bounded_file.h"

namespace tool::send {
namespace {

using nlohmann::json;

constexpr win16::FileKind kScriptFile{"the script", kMaxScriptBytes};
constexpr std::size_t kReadBytes = 64u << 10;  // what one read of standard input asks for

std::string LineTooLong() { return "a line is longer than " + std::to_string(kMaxLineBytes) + " bytes"; }

}  // namespace

host::Expected<ScriptLines> ScriptLines::Open(const std::string& path) {
  if (path == "-") return ScriptLines(STDIN_FILENO);
  std::string text, error;
  if (!win16::ReadBoundedFile(path, kScriptFile, text, error)) return host::Error{error};
  return FromText(std::move(text));
}

ScriptLines ScriptLines::FromText(std::string text) {
  ScriptLines lines(-1);
  lines.buffer_ = std::move(text);
  return lines;
}

host::Expected<bool> ScriptLines::ReadMore() {
  if (fd_ < 0) return false;
  // What was taken already is dropped first, so the buffer holds at most one line and one read.
  buffer_.erase(0, at_);
  at_ = 0;
  const std::size_t held = buffer_.size();
  buffer_.resize(held + kReadBytes);
  ssize_t n = 0;
  do {
    n = ::read(fd_, buffer_.data() + held, kReadBytes);
  } while (n < 0 && errno == EINTR);
  const int readError = errno;
  buffer_.resize(held + (n > 0 ? static_cast<std::size_t>(n) : 0));
  if (n < 0) return host::Error{std::string("cannot read the standard input: ") + std::strerror(readError)};
  if (n == 0) fd_ = -1;
  return n > 0;
}

host::Expected<bool> ScriptLines::Next(std::string& line) {
  std::size_t searched = at_;
  for (;;) {
    const std::size_t end = buffer_.find('\n', searched);
    if (end != std::string::npos) {
      if (end - at_ > kMaxLineBytes) return host::Error{LineTooLong()};
      line.assign(buffer_, at_, end - at_);
      at_ = end + 1;
      return true;
    }
    if (buffer_.size() - at_ > kMaxLineBytes) return host::Error{LineTooLong()};
    searched = buffer_.size() - at_;  // relative to the line, which ReadMore moves to the start
    auto more = ReadMore();
    if (!more) return more.error();
    if (*more) continue;
    if (at_ == buffer_.size()) return false;
    line.assign(buffer_, at_);  // the last line, without a newline
    at_ = buffer_.size();
    return true;
  }
}

bool IsSkippedLine(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t\r");
  return first == std::string_view::npos || line[line.find_first_not_of(" \t")] == '#';
}

host::Expected<nlohmann::json> ParseLine(std::string_view line) {
  // The parser itself keeps no stack of its own calls; a value nested too deep is dropped as it
  // is read (nothing of it is kept) and refuses the line.
  bool tooDeep = false;
  auto bound = [&tooDeep](int depth, json::parse_event_t event, json&) {
    const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    if (opens && depth >= kMaxNesting) tooDeep = true;
    return !tooDeep;
  };
  json parsed = json::parse(line, bound, false);
  if (tooDeep) {
    return host::Error{"the line nests objects and arrays more than " + std::to_string(kMaxNesting) + " deep"};
  }
  if (parsed.is_discarded() || !parsed.is_object()) return host::Error{"not a JSON object"};
  return parsed;
}

}  // namespace tool::send
