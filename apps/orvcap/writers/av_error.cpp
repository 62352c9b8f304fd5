#include "writers/av_error.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace writers {
namespace {

constexpr std::size_t kLogLineSize = 1024;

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

}  // namespace writers
