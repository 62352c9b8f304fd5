#include "win16/trace.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform_parts.h"
#include "win16/clock.h"

namespace win16 {
namespace {

// The trace file is written through a buffer of this size: a line costs a copy, and the system
// is called once the buffer is full, at the close, and when the process ends.
constexpr std::size_t kTraceBufferSize = 1 << 16;

struct TraceState {
  std::mutex mutex;
  std::atomic<bool>& on = detail::traceOn;
  std::FILE* file = nullptr;
  char buffer[kTraceBufferSize];
  std::string path;
  std::string writeError;  // the first failure to write the file, which ends the tracing
  std::function<void(const std::string&)> sink;
};

TraceState& state() {
  static TraceState s;
  return s;
}

// The failure of the last call, in errno.
std::string WriteFailure(const std::string& path) {
  const int failure = errno;
  return "cannot write the trace file " + path + ": " + std::strerror(failure);
}

// Closes the trace; gives what went wrong writing its file, or nothing.
std::string CloseLocked(TraceState& s) {
  s.on = false;
  if (s.file != nullptr && std::fclose(s.file) != 0 && s.writeError.empty()) s.writeError = WriteFailure(s.path);
  std::string error = std::move(s.writeError);
  s.file = nullptr;
  s.path.clear();
  s.writeError.clear();
  s.sink = nullptr;
  return error;
}

// What a trace still holds in its buffer reaches the file when the process ends without stopping
// the trace (an exit from deep inside a host).
void FlushTraceAtExit() {
  TraceState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.file != nullptr) std::fflush(s.file);
}

void WriteLocked(TraceState& s, const std::string& line) {
  if (!s.writeError.empty()) return;
  if (std::fputs(line.c_str(), s.file) < 0 || std::fputc('\n', s.file) == EOF) {
    s.writeError = WriteFailure(s.path);
    s.on = false;
  }
}

}  // namespace

namespace detail {
std::atomic<bool> traceOn{false};
}  // namespace detail

// A write failure not yet collected by StopTrace is dropped with the trace.
void detail::ResetTrace() {
  TraceState& s = state();
  std::lock_guard lock(s.mutex);
  CloseLocked(s);
}

bool StartTraceFile(const std::string& path, std::string& error) {
  TraceState& s = state();
  std::lock_guard lock(s.mutex);
  CloseLocked(s);
  s.file = std::fopen(path.c_str(), "w");
  if (s.file == nullptr) {
    error = WriteFailure(path);
    return false;
  }
  std::setvbuf(s.file, s.buffer, _IOFBF, sizeof s.buffer);
  static std::once_flag flushAtExit;
  std::call_once(flushAtExit, [] { std::atexit(FlushTraceAtExit); });
  s.path = path;
  s.on = true;
  return true;
}

void StartTraceSink(std::function<void(const std::string&)> sink) {
  TraceState& s = state();
  std::lock_guard lock(s.mutex);
  CloseLocked(s);
  s.sink = std::move(sink);
  s.on = true;
}

bool StopTrace(std::string* error) {
  TraceState& s = state();
  std::lock_guard lock(s.mutex);
  std::string failure = CloseLocked(s);
  if (failure.empty()) return true;
  if (error != nullptr) *error = failure;
  return false;
}

namespace {

// The platform's texts are in the Windows-1252 code page: bytes 0x80 to 0x9F are its own
// characters (the five it leaves undefined pass as the C1 controls of the same number), and 0xA0
// up are Latin-1, whose code points are the byte values.
constexpr std::uint16_t kWindows1252From80[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
constexpr unsigned char kFirstWindows1252Only = 0x80, kFirstLatin1 = 0xA0;

std::uint16_t Windows1252CodePoint(unsigned char byte) {
  if (byte >= kFirstWindows1252Only && byte < kFirstLatin1) return kWindows1252From80[byte - kFirstWindows1252Only];
  return byte;
}

}  // namespace

std::string JsonQuote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(Windows1252CodePoint(u)));
      out += buf;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

void TraceLine::Begin(std::string_view call) {
  text_ = "{\"call\":" + JsonQuote(call) + ",\"time\":" + std::to_string(ClockMicros() / 1000);
}

void TraceLine::Key(std::string_view name) { text_ += "," + JsonQuote(name) + ":"; }

void TraceLine::AddInt(std::string_view name, std::int64_t value) {
  Key(name);
  text_ += std::to_string(value);
}

void TraceLine::AddText(std::string_view name, std::string_view text) {
  Key(name);
  text_ += JsonQuote(text);
}

void TraceLine::AddHex(std::string_view name, std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  Key(name);
  text_ += '"';
  for (std::uint8_t b : bytes) {
    text_ += kDigits[b >> 4];
    text_ += kDigits[b & 15];
  }
  text_ += '"';
}

void TraceLine::AddInts(std::string_view name, std::span<const std::int64_t> values) {
  Key(name);
  text_ += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) text_ += ',';
    text_ += std::to_string(values[i]);
  }
  text_ += ']';
}

void TraceLine::FinishInt(std::int64_t value) {
  AddInt("result", value);
  Finish();
}

void TraceLine::FinishText(std::string_view text) {
  AddText("result", text);
  Finish();
}

void TraceLine::Finish() {
  text_ += '}';
  TraceState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.file != nullptr) {
    WriteLocked(s, text_);
  } else if (s.sink) {
    s.sink(text_);
  }
}

}  // namespace win16
