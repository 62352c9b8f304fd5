#include "win16/kernel/trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "files/atomic_file.h"
#include "kernel/platform_parts.h"
#include "kernel/trace_clock.h"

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
  // The new file beside `path` that takes its place at the stop; empty when the file at `path`
  // (a device, a FIFO) is written in place.
  std::string temp;
  std::filesystem::path target;   // the file the temporary replaces: `path`, its links followed
  std::string writeError;         // the first failure to write the file, which ends the tracing
  std::atomic<bool> lost{false};  // writeError is set
  std::function<void(const std::string&)> sink;
};

TraceState& state() {
  static TraceState s;
  return s;
}

constinit std::atomic<detail::TraceClock> traceClock{nullptr};

// The failure of the last call, in errno.
std::string WriteFailure(const std::string& path) {
  const int failure = errno;
  return "cannot write the trace file " + path + ": " + std::strerror(failure);
}

void NoteWriteFailure(TraceState& s) {
  if (s.writeError.empty()) s.writeError = WriteFailure(s.path);
  s.lost = true;
  s.on = false;
}

// Closes the file, on the disk as far as the system goes.
void CloseFileLocked(TraceState& s) {
  if (s.file == nullptr) return;
  if (std::fflush(s.file) != 0) NoteWriteFailure(s);
  if (!s.temp.empty() && ::fsync(::fileno(s.file)) != 0) NoteWriteFailure(s);
  if (std::fclose(s.file) != 0) NoteWriteFailure(s);
  s.file = nullptr;
}

// Puts the closed file in the place of its path as `placement` says; a file that lost lines goes
// only where none is. Gives what went wrong, or nothing; `kept` tells that a file at the path was
// left as it was instead.
std::string PlaceFileLocked(TraceState& s, TracePlacement placement, bool& kept) {
  std::string error = s.writeError;
  if (s.temp.empty()) return error;
  const bool over = placement == TracePlacement::OverAnyFile && error.empty();
  std::string placeError;
  if (!PutReplacementInPlace(s.temp, s.target, over, kept, placeError) && !kept && error.empty()) {
    error = "cannot write the trace file " + s.path + ": " + placeError;
  }
  if (kept && !error.empty()) error += "; " + s.path + " is left as it was";
  return error;
}

// Ends the trace; with `placement`, the file takes the place of its path, without it a new file is
// dropped. Gives what went wrong writing or placing the file, or nothing.
std::string EndLocked(TraceState& s, const TracePlacement* placement, bool& kept) {
  kept = false;
  s.on = false;
  CloseFileLocked(s);
  std::string error;
  if (placement != nullptr) {
    error = PlaceFileLocked(s, *placement, kept);
  } else if (!s.temp.empty()) {
    ::unlink(s.temp.c_str());
  }
  s.path.clear();
  s.temp.clear();
  s.target.clear();
  s.writeError.clear();
  s.lost = false;
  s.sink = nullptr;
  return error;
}

// A trace still open when the process ends without stopping it (an exit from deep inside a host)
// reaches its file, which takes the place of its path only where no file is: the run did not end
// as it should.
void EndTraceAtExit() {
  TraceState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.file == nullptr) return;
  constexpr TracePlacement kAtExit = TracePlacement::WhereNoneIs;
  bool kept = false;
  EndLocked(s, &kAtExit, kept);
}

void WriteLocked(TraceState& s, const std::string& line) {
  if (!s.writeError.empty()) return;
  if (std::fputs(line.c_str(), s.file) < 0 || std::fputc('\n', s.file) == EOF) NoteWriteFailure(s);
}

// The descriptor of the process's own that `path` names (/dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N), or -1.
int DescriptorNamed(std::string_view path) {
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
    if (!path.starts_with(folder)) continue;
    std::string_view digits = path.substr(folder.size());
    int fd = -1;
    auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
    if (failure == std::errc() && end == digits.data() + digits.size()) return fd;
  }
  return -1;
}

// Opens the file the trace is written to: a new one beside `path` (in `temp`, replacing
// `target`); the file at `path` itself when it is a device or a FIFO; a copy of the descriptor
// when `path` names one of the process's own, so that the trace goes on where the process writes
// (a standard output redirected to a file is not written over from its start).
UniqueFd OpenTraceFile(const std::string& path, std::string& temp, std::filesystem::path& target) {
  if (int own = DescriptorNamed(path); own >= 0) return UniqueFd(::fcntl(own, F_DUPFD_CLOEXEC, 0));
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return UniqueFd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  }
  std::string ignored;
  return CreateReplacement(path, target, temp, ignored);
}

}  // namespace

namespace detail {
std::atomic<bool> traceOn{false};
}  // namespace detail

void detail::SetTraceClock(TraceClock clock) { traceClock.store(clock); }

// A trace not yet stopped is dropped: a new file does not take the place of its path.
void detail::ResetTrace() {
  TraceState& s = state();
  std::lock_guard lock(s.mutex);
  bool kept = false;
  EndLocked(s, nullptr, kept);
}

bool StartTraceFile(const std::string& path, std::string& error) {
  TraceState& s = state();
  std::lock_guard lock(s.mutex);
  bool kept = false;
  EndLocked(s, nullptr, kept);
  UniqueFd fd = OpenTraceFile(path, s.temp, s.target);
  std::FILE* file = fd ? ::fdopen(fd.Get(), "w") : nullptr;
  if (file == nullptr) {
    error = WriteFailure(path);
    if (!s.temp.empty()) ::unlink(s.temp.c_str());
    s.temp.clear();
    s.target.clear();
    return false;
  }
  fd.Release();
  s.file = file;
  std::setvbuf(s.file, s.buffer, _IOFBF, sizeof s.buffer);
  static std::once_flag endAtExit;
  std::call_once(endAtExit, [] { std::atexit(EndTraceAtExit); });
  s.path = path;
  s.on = true;
  return true;
}

void StartTraceSink(std::function<void(const std::string&)> sink) {
  TraceState& s = state();
  std::lock_guard lock(s.mutex);
  bool kept = false;
  EndLocked(s, nullptr, kept);
  s.sink = std::move(sink);
  s.on = true;
}

bool StopTrace(std::string* error, TracePlacement placement, bool* keptExisting) {
  TraceState& s = state();
  std::lock_guard lock(s.mutex);
  bool kept = false;
  std::string failure = EndLocked(s, &placement, kept);
  if (keptExisting != nullptr) *keptExisting = kept;
  if (failure.empty()) return true;
  if (error != nullptr) *error = failure;
  return false;
}

bool TraceLostLines(std::string& error) {
  TraceState& s = state();
  if (!s.lost.load(std::memory_order_relaxed)) return false;
  std::lock_guard lock(s.mutex);
  if (!s.lost) return false;
  error = s.writeError;
  return true;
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
  const detail::TraceClock clock = traceClock.load(std::memory_order_relaxed);
  const std::uint64_t micros = clock != nullptr ? clock() : 0;
  text_ = "{\"call\":" + JsonQuote(call) + ",\"time\":" + std::to_string(micros / 1000);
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
