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
// Writes the trace to a new file beside `path` that takes the place of `path` when the trace
// stops, so that a run that ends early leaves any file there as it was; a device or a FIFO at
// `path` (/dev/stdout, /dev/null) is written in place. False with the reason in `error` when it
// cannot be opened.
bool StartTraceFile(const std::string& path, std::string& error);
// Hands every line (without its newline) to `sink`; for tests.
void StartTraceSink(std::function<void(const std::string&)> sink);

// Where a trace's file goes when the trace stops.
enum class TracePlacement {
  OverAnyFile,  // in the place of its path, over whatever file is there
  WhereNoneIs,  // in the place of its path only where no file is: a file there is left as it was
};
// Ends the trace and closes its file, which takes the place of its path as `placement` says; a
// file that did not take every line goes only where no file is (tracing stopped at the first line
// it could not write, so it ends with the lines before it). False, with the reason in `error`
// when one is given, when lines were lost or the file could not be put in place. `keptExisting`,
// when given, tells that the file at the path was left as it was and the trace dropped.
bool StopTrace(std::string* error = nullptr, TracePlacement placement = TracePlacement::OverAnyFile,
               bool* keptExisting = nullptr);
// Whether the trace's file refused a line, which ended the tracing; the reason in `error`. Cheap
// enough to ask once a frame: nothing is copied while no line was lost.
bool TraceLostLines(std::string& error);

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
