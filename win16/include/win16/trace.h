// The call trace: when enabled, every call the module makes to its platform is recorded as one
// JSON object per line: the platform function's name under "call", the platform clock in
// milliseconds under "time", the arguments by name, and "result".
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace win16 {

bool TraceEnabled();
// Writes the trace to a file (truncated). False with the reason in `error` when it cannot be
// opened.
bool StartTraceFile(const std::string& path, std::string& error);
// Hands every line (without its newline) to `sink`; for tests.
void StartTraceSink(std::function<void(const std::string&)> sink);
// Ends the trace and closes its file. False, with the reason in `error` when one is given, when
// the file did not take every line: tracing stopped at the first line it could not write, so the
// file ends with the lines before it.
bool StopTrace(std::string* error = nullptr);

// Builds one line. Nothing is built or written while the trace is off.
class TraceLine {
 public:
  explicit TraceLine(std::string_view call);
  TraceLine& Arg(std::string_view name, std::int64_t value);
  TraceLine& Arg(std::string_view name, std::string_view text);
  TraceLine& Hex(std::string_view name, std::span<const std::uint8_t> bytes);
  // A JSON array of numbers.
  TraceLine& Ints(std::string_view name, std::span<const std::int64_t> values);
  // Finishes the line with its result and writes it.
  void Result(std::int64_t value);
  void Result(std::string_view text);

 private:
  void Key(std::string_view name);
  void Finish();
  bool on_;
  std::string text_;
};

// JSON string escaping, shared by the trace and the tools.
std::string JsonQuote(std::string_view text);

}  // namespace win16
