#include "win16/kernel/far_proc.h"

#include <array>
#include <mutex>
#include <variant>

#include "kernel/platform_parts.h"

namespace win16 {
namespace {

constexpr std::size_t kCodeSelectorCount = 1024;
constexpr WORD kCodeSelectorRpl = 3;  // global table, ring 3: the low bits of every code selector

struct Entry {
  std::variant<std::monostate, FarProcNoArgs, FarProcCallback> fn;
  HINSTANCE owner = 0;
};

struct Table {
  std::mutex mutex;
  std::array<Entry, kCodeSelectorCount> entries;
};

Table& table() {
  static Table t;
  return t;
}

bool IndexOf(FARPTR proc, std::size_t& index) {
  WORD selector = SelectorOf(proc);
  if (OffsetOf(proc) != 0 || (selector & 7) != kCodeSelectorRpl) return false;
  index = selector >> 3;
  return index != 0 && index < kCodeSelectorCount;
}

template <class Fn>
FARPTR Register(Fn fn, HINSTANCE owner) {
  if (fn == nullptr) return kNullFarPtr;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  for (std::size_t i = 1; i < kCodeSelectorCount; ++i) {
    Entry& e = t.entries[i];
    if (std::holds_alternative<std::monostate>(e.fn)) {
      e.fn = fn;
      e.owner = owner;
      return MakeFarPtr(static_cast<WORD>((i << 3) | kCodeSelectorRpl), 0);
    }
  }
  return kNullFarPtr;
}

// The procedure of signature Fn that `proc` names, or nullptr. It is copied out so that the call
// runs without the table's lock.
template <class Fn>
Fn Lookup(FARPTR proc) {
  std::size_t index = 0;
  if (!IndexOf(proc, index)) return nullptr;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  const Fn* fn = std::get_if<Fn>(&t.entries[index].fn);
  return fn ? *fn : nullptr;
}

}  // namespace

FARPTR RegisterFarProc(FarProcNoArgs fn, HINSTANCE owner) { return Register(fn, owner); }
FARPTR RegisterFarProc(FarProcCallback fn, HINSTANCE owner) { return Register(fn, owner); }

bool FreeFarProc(FARPTR proc) {
  std::size_t index = 0;
  if (!IndexOf(proc, index)) return false;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  Entry& e = t.entries[index];
  if (std::holds_alternative<std::monostate>(e.fn)) return false;
  e = Entry{};
  return true;
}

void FreeFarProcs(HINSTANCE owner) {
  if (owner == 0) return;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  for (Entry& e : t.entries) {
    if (e.owner == owner) e = Entry{};
  }
}

void detail::ResetFarProcs() {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  t.entries.fill(Entry{});
}

bool IsFarProc(FARPTR proc) {
  return Lookup<FarProcNoArgs>(proc) != nullptr || Lookup<FarProcCallback>(proc) != nullptr;
}

bool CallFarProc(FARPTR proc) {
  FarProcNoArgs fn = Lookup<FarProcNoArgs>(proc);
  if (fn == nullptr) return false;
  fn();
  return true;
}

bool CallFarProc(FARPTR proc, HDRVR hDevice, UINT uMsg, DWORD dwUser, DWORD dwParam1, DWORD dwParam2) {
  FarProcCallback fn = Lookup<FarProcCallback>(proc);
  if (fn == nullptr) return false;
  fn(hDevice, uMsg, dwUser, dwParam1, dwParam2);
  return true;
}

}  // namespace win16
