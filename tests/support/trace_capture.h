// Collects the call trace of a test, and reads single fields out of its JSON lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "win16/kernel/trace.h"

namespace orvcap_test {

class TraceCapture {
 public:
  TraceCapture() {
    win16::StartTraceSink([this](const std::string& line) { lines_.push_back(line); });
  }
  ~TraceCapture() { win16::StopTrace(); }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  const std::vector<std::string>& Lines() const { return lines_; }
  void Clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
};

// The raw text of field `key` in one trace line: a string's characters without its quotes (no
// escapes undone), or a number's digits. Empty when the field is absent.
inline std::string TraceField(std::string_view line, std::string_view key) {
  std::string pattern = "\"" + std::string(key) + "\":";
  std::size_t at = line.find(pattern);
  if (at == std::string_view::npos) return {};
  at += pattern.size();
  if (at < line.size() && line[at] == '"') {
    std::size_t end = at + 1;
    while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
    return std::string(line.substr(at + 1, end - at - 1));
  }
  std::size_t end = line.find_first_of(",}", at);
  return std::string(line.substr(at, end - at));
}

}  // namespace orvcap_test
