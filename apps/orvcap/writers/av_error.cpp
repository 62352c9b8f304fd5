#include "writers/av_error.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>

namespace writers {
namespace {

constexpr std::size_t kLogLineSize = 1024;
constexpr const char* kErrorMark = "[error]";

// The library's last error message on this thread: the library logs on the thread that calls it.
thread_local std::string lastLibraryError;

// Keeps the library's error messages for our own error lines instead of printing them; the rest
// of its log is dropped.
void KeepLibraryError(void*, int level, const char* format, std::va_list args) {
  if (level > AV_LOG_ERROR) return;
  char text[kLogLineSize];
  std::vsnprintf(text, sizeof text, format, args);
  // A message can come in pieces; a new one starts after a newline.
  if (!lastLibraryError.empty() && lastLibraryError.back() == '\n') lastLibraryError.clear();
  lastLibraryError += text;
}

}  // namespace

void QuietLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(KeepLibraryError); });
  lastLibraryError.clear();
}

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  std::string message;
  for (char c : lastLibraryError) {
    if (c == '\n' || c == '\r') c = ' ';
    if (c != ' ' || (!message.empty() && message.back() != ' ')) message += c;
  }
  while (!message.empty() && message.back() == ' ') message.pop_back();
  lastLibraryError.clear();
  return message.empty() ? std::string(text) : message + " (" + text + ")";
}

void ClearLibraryError() { lastLibraryError.clear(); }

std::string KeepingOwnLog(const std::function<void()>& call) {
  std::fflush(stderr);
  const int kept = ::memfd_create("orvcap-library-log", MFD_CLOEXEC);
  const int saved = kept < 0 ? -1 : ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (saved < 0 || ::dup2(kept, STDERR_FILENO) < 0) {
    // Without room to keep it in, the log goes where it would.
    if (saved >= 0) ::close(saved);
    if (kept >= 0) ::close(kept);
    call();
    return {};
  }
  call();
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::string log;
  char chunk[kLogLineSize];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(kept, chunk, sizeof chunk, at);
    if (n <= 0) break;
    log.append(chunk, static_cast<std::size_t>(n));
    at += n;
  }
  ::close(kept);
  std::string last, line;
  for (std::istringstream lines(log); std::getline(lines, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.find(kErrorMark) != std::string::npos) last = line;
  }
  return last;
}

}  // namespace writers
