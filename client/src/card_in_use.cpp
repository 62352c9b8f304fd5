#include "client/card_in_use.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

#include "win16/files/bounded_file.h"
#include "win16/registry/registry_host.h"

namespace client {
namespace {

constexpr const char* kSuffix = ".inuse";
// The ids of the runs that hold the mark at once take far less; a larger file is not read.
constexpr std::size_t kMaxRecordBytes = 64 * 1024;

bool Flock(int fd, int operation) {
  while (::flock(fd, operation) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Whether process `pid` runs (one this process may not signal runs too).
bool Running(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

std::string CardInUsePath(const std::string& store) {
  std::error_code ec;
  std::filesystem::path target = std::filesystem::weakly_canonical(store, ec);
  if (ec) target = store;
  return (target.parent_path() / ("." + target.filename().string() + kSuffix)).string();
}

CardInUse::~CardInUse() { Release(); }

void CardInUse::Take() {
  Release();
  const std::string store = win16::RegistryFile();
  if (store.empty()) return;
  int fd = ::open(CardInUsePath(store).c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  if (!Flock(fd, LOCK_SH)) {
    ::close(fd);
    return;
  }
  const std::string record = std::to_string(::getpid()) + "\n";
  // One write in append mode: the records of runs that take the mark at once never mix.
  if (::write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size())) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

void CardInUse::Release() {
  if (fd_ < 0) return;
  Flock(fd_, LOCK_UN);
  // The last run out finds no one holding the mark and empties the record; while others hold it,
  // this run's line stays and the settings verbs pass over the ids of processes that ended.
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    // Should the file keep its ids, they name processes that ended, which CardUsers passes over.
    [[maybe_unused]] const int emptied = ::ftruncate(fd_, 0);
    Flock(fd_, LOCK_UN);
  }
  ::close(fd_);
  fd_ = -1;
}

std::vector<pid_t> CardUsers() {
  std::vector<pid_t> users;
  const std::string store = win16::RegistryFile();
  if (store.empty()) return users;
  const std::string path = CardInUsePath(store);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return users;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  if (!held) Flock(fd, LOCK_UN);
  ::close(fd);
  if (!held) return users;
  std::string text, error;
  if (!win16::ReadBoundedFile(path, {"the card's in-use record", kMaxRecordBytes}, text, error)) return users;
  std::istringstream lines(text);
  for (long id = 0; lines >> id;) {
    const auto pid = static_cast<pid_t>(id);
    if (id > 0 && pid != ::getpid() && Running(pid)) users.push_back(pid);
  }
  return users;
}

}  // namespace client
