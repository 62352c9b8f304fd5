/*
 * Stands in front of the C library's fsync and renameat2. A call is noted in one log for the whole
 * process, if a recording has switched it on, and then handed to the next definition of the
 * function. Because the log is shared, only one recording may be alive at a time: a second would
 * clear the calls of the first, and its end would stop both.
 */
#include "file_calls.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

namespace orvcap_test {
namespace {

struct Log {
  std::mutex mutex;
  bool on = false;
  std::vector<FileCall> calls;
  std::function<void(const std::string&)> atFsync;
};

Log& TheLog() {
  static Log log;
  return log;
}

std::string PathOfDescriptor(int fd) {
  // With the error code passed in, a failed lookup gives an empty path instead of an exception
  // inside fsync.
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
}

void Note(FileCall call) {
  Log& log = TheLog();
  std::lock_guard lock(log.mutex);
  if (log.on) log.calls.push_back(std::move(call));
}

// What the recording does at an fsync of `path`, run without the log's lock: it may make calls
// that are recorded.
void AtFsync(const std::string& path) {
  std::function<void(const std::string&)> action;
  {
    Log& log = TheLog();
    std::lock_guard lock(log.mutex);
    if (log.on) action = log.atFsync;
  }
  if (action) action(path);
}

template <class Function>
Function* Next(const char* name) {
  // RTLD_NEXT skips the definition in this binary; calling the function by name would come
  // straight back here.
  return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

FileCallRecording::FileCallRecording(std::function<void(const std::string&)> atFsync) {
  Log& log = TheLog();
  std::lock_guard lock(log.mutex);
  log.calls.clear();
  log.atFsync = std::move(atFsync);
  log.on = true;
}

FileCallRecording::~FileCallRecording() {
  Log& log = TheLog();
  std::lock_guard lock(log.mutex);
  log.on = false;
  log.calls.clear();
  log.atFsync = nullptr;
}

std::vector<FileCall> FileCallRecording::Calls() const {
  Log& log = TheLog();
  std::lock_guard lock(log.mutex);
  return log.calls;
}

}  // namespace orvcap_test

extern "C" int fsync(int fd) {
  static auto* next = orvcap_test::Next<int(int)>("fsync");
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const std::string path = orvcap_test::PathOfDescriptor(fd);
  orvcap_test::Note({orvcap_test::FileCall::Kind::Fsync, path, {}, regular ? st.st_size : -1});
  // An action that itself flushes a regular file gets here again, so it must not do so every time.
  if (regular) orvcap_test::AtFsync(path);
  return next(fd);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) noexcept {
  static auto* next = orvcap_test::Next<int(int, const char*, int, const char*, unsigned)>("renameat2");
  // Noted before the call is made, so a rename that fails is in the log too.
  orvcap_test::Note({orvcap_test::FileCall::Kind::Rename, from, to});
  return next(fromFolder, from, toFolder, to, flags);
}
