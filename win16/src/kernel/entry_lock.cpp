#include "win16/kernel/entry_lock.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "kernel/platform_parts.h"

namespace win16 {
namespace {

struct LockState {
  std::mutex mutex;
  std::condition_variable freed;
  std::thread::id owner;
  std::size_t depth = 0;
};

LockState& state() {
  static LockState s;
  return s;
}

}  // namespace

void EnterModule() { ReenterModule(1); }

void LeaveModule() {
  LockState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.depth == 0 || s.owner != std::this_thread::get_id()) return;
  if (--s.depth == 0) {
    s.owner = {};
    s.freed.notify_one();
  }
}

std::size_t ReleaseModuleLock() {
  LockState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.depth == 0 || s.owner != std::this_thread::get_id()) return 0;
  std::size_t depth = s.depth;
  s.depth = 0;
  s.owner = {};
  s.freed.notify_one();
  return depth;
}

void ReenterModule(std::size_t depth) {
  if (depth == 0) return;
  LockState& s = state();
  std::unique_lock lock(s.mutex);
  auto self = std::this_thread::get_id();
  if (s.depth > 0 && s.owner == self) {
    s.depth += depth;
    return;
  }
  s.freed.wait(lock, [&] { return s.depth == 0; });
  s.owner = self;
  s.depth = depth;
}

void detail::ResetEntryLock() {
  LockState& s = state();
  std::lock_guard lock(s.mutex);
  s.owner = {};
  s.depth = 0;
  s.freed.notify_all();
}

bool HoldsModuleLock() {
  LockState& s = state();
  std::lock_guard lock(s.mutex);
  return s.depth > 0 && s.owner == std::this_thread::get_id();
}

}  // namespace win16
