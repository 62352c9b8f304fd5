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

struct TraceState {
  std::mutex mutex;
  std::atomic<bool> on{false};
  std::FILE* file = nullptr;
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

void WriteLocked(TraceState& s, const std::string& line) {
  if (!s.writeError.empty()) return;
  if (std::fputs(line.c_str(), s.file) < 0 || std::fputc('\n', s.file) == EOF || std::fflush(s.file) != 0) {
    s.writeError = WriteFailure(s.path);
    s.on = false;
  }
}

}  // namespace

// A write failure not yet collected by StopTrace is dropped with the trace.
void detail::ResetTrace() {
  TraceState& s = state();
  std::lock_guard lock(s.mutex);
  CloseLocked(s);
}

bool TraceEnabled() { return state().on.load(std::memory_order_relaxed); }

bool StartTraceFile(const std::string& path, std::string& error) {
  TraceState& s = state();
  std::lock_guard lock(s.mutex);
  CloseLocked(s);
  s.file = std::fopen(path.c_str(), "w");
  if (s.file == nullptr) {
    error = WriteFailure(path);
    return false;
  }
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

TraceLine::TraceLine(std::string_view call) : on_(TraceEnabled()) {
  if (!on_) return;
  text_ = "{\"call\":" + JsonQuote(call) + ",\"time\":" + std::to_string(ClockMicros() / 1000);
}

void TraceLine::Key(std::string_view name) { text_ += "," + JsonQuote(name) + ":"; }

TraceLine& TraceLine::Arg(std::string_view name, std::int64_t value) {
  if (on_) {
    Key(name);
    text_ += std::to_string(value);
  }
  return *this;
}

TraceLine& TraceLine::Arg(std::string_view name, std::string_view text) {
  if (on_) {
    Key(name);
    text_ += JsonQuote(text);
  }
  return *this;
}

TraceLine& TraceLine::Hex(std::string_view name, std::span<const std::uint8_t> bytes) {
  if (on_) {
    static constexpr char kDigits[] = "0123456789abcdef";
    Key(name);
    text_ += '"';
    for (std::uint8_t b : bytes) {
      text_ += kDigits[b >> 4];
      text_ += kDigits[b & 15];
    }
    text_ += '"';
  }
  return *this;
}

TraceLine& TraceLine::Ints(std::string_view name, std::span<const std::int64_t> values) {
  if (on_) {
    Key(name);
    text_ += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i != 0) text_ += ',';
      text_ += std::to_string(values[i]);
    }
    text_ += ']';
  }
  return *this;
}

void TraceLine::Result(std::int64_t value) {
  if (!on_) return;
  Key("result");
  text_ += std::to_string(value);
  Finish();
}

void TraceLine::Result(std::string_view text) {
  if (!on_) return;
  Key("result");
  text_ += JsonQuote(text);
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
