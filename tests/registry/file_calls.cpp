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
};

Log& TheLog() {
  static Log log;
  return log;
}

std::string PathOfDescriptor(int fd) {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
}

void Note(FileCall call) {
  Log& log = TheLog();
  std::lock_guard lock(log.mutex);
  if (log.on) log.calls.push_back(std::move(call));
}

template <class Function>
Function* Next(const char* name) {
  return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

FileCallRecording::FileCallRecording() {
  Log& log = TheLog();
  std::lock_guard lock(log.mutex);
  log.calls.clear();
  log.on = true;
}

FileCallRecording::~FileCallRecording() {
  Log& log = TheLog();
  std::lock_guard lock(log.mutex);
  log.on = false;
  log.calls.clear();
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
  std::int64_t size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
  orvcap_test::Note({orvcap_test::FileCall::Kind::Fsync, orvcap_test::PathOfDescriptor(fd), {}, size});
  return next(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  static auto* next = orvcap_test::Next<int(const char*, const char*)>("rename");
  orvcap_test::Note({orvcap_test::FileCall::Kind::Rename, from, to});
  return next(from, to);
}
