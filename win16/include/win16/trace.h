// The call trace: when enabled, every call the module makes to its platform is recorded as one
// JSON object per line: the platform function's name under "call", the platform clock in
// milliseconds under "time", the arguments by name, and "result".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace win16 {

namespace detail {
extern std::atomic<bool> traceOn;
}  // namespace detail

// Whether the trace is on; cheap enough to ask on every call.
inline bool TraceEnabled() { return detail::traceOn.load(std::memory_order_relaxed); }
// Writes the trace to a file (truncated). False with the reason in `error` when it cannot be
// opened.
bool StartTraceFile(const std::string& path, std::string& error);
// Hands every line (without its newline) to `sink`; for tests.
void StartTraceSink(std::function<void(const std::string&)> sink);
// Ends the trace and closes its file. False, with the reason in `error` when one is given, when
// the file did not take every line: tracing stopped at the first line it could not write, so the
// file ends with the lines before it.
bool StopTrace(std::string* error = nullptr);

// Builds one line. Nothing is built or written while the trace is off: each call then costs a
// test of a flag, inline (the arguments the caller builds for it are the caller's to spare).
class TraceLine {
 public:
  explicit TraceLine(std::string_view call) : on_(TraceEnabled()) {
    if (on_) Begin(call);
  }
  TraceLine& Arg(std::string_view name, std::int64_t value) {
    if (on_) AddInt(name, value);
    return *this;
  }
  TraceLine& Arg(std::string_view name, std::string_view text) {
    if (on_) AddText(name, text);
    return *this;
  }
  TraceLine& Hex(std::string_view name, std::span<const std::uint8_t> bytes) {
    if (on_) AddHex(name, bytes);
    return *this;
  }
  // A JSON array of numbers.
  TraceLine& Ints(std::string_view name, std::span<const std::int64_t> values) {
    if (on_) AddInts(name, values);
    return *this;
  }
  // Finishes the line with its result and writes it.
  void Result(std::int64_t value) {
    if (on_) FinishInt(value);
  }
  void Result(std::string_view text) {
    if (on_) FinishText(text);
  }

 private:
  void Begin(std::string_view call);
  void AddInt(std::string_view name, std::int64_t value);
  void AddText(std::string_view name, std::string_view text);
  void AddHex(std::string_view name, std::span<const std::uint8_t> bytes);
  void AddInts(std::string_view name, std::span<const std::int64_t> values);
  void FinishInt(std::int64_t value);
  void FinishText(std::string_view text);
  void Key(std::string_view name);
  void Finish();
  bool on_;
  std::string text_;
};

// JSON string escaping, shared by the trace and the tools.
std::string JsonQuote(std::string_view text);

}  // namespace win16
