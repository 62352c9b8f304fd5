/*
 * Links a block of thunk data in 16-bit memory to its counterpart exported by a companion library.
 * ThunkConnect16 resolves the far pointers, checks the signature and passes the request to Attach
 * or Detach, which share a mutex-guarded list of links keyed by the 16-bit block's address.
 * Attaching copies the target table's far pointer into the 32-bit block, where ThunkCall16 picks a
 * procedure by index and calls it. The last matching detach, or ResetThunkLinks, undoes the link.
 * The list lock is not held while a companion's entry runs, so that entry can use the list itself.
 */
#include "win16/kernel/thunk.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kernel/platform_parts.h"
#include "win16/kernel/entry_lock.h"
#include "win16/kernel/far_proc.h"
#include "win16/kernel/loader.h"
#include "win16/kernel/memory.h"
#include "win16/kernel/trace.h"

namespace win16 {
namespace {

constexpr std::size_t kMaxNameLength = 260;
constexpr DWORD kTargetSize = sizeof(FARPTR);
constexpr const char* kCompanionEntry = "DllMain";

struct Link {
  FARPTR data16 = kNullFarPtr;
  void* companion = nullptr;
  ThunkData32* data32 = nullptr;
  CompanionEntryFn entry = nullptr;
  // Attaches made for the same 16-bit block; the companion is told to detach only when this
  // reaches zero.
  unsigned attachCount = 0;
};

struct Links {
  std::mutex mutex;
  std::vector<Link> links;
  DWORD nextNumber = 1;
};

Links& links() {
  static Links l;
  return l;
}

// A zero-terminated text in 16-bit memory; nothing when it does not resolve or has no terminator
// within its segment or kMaxNameLength.
std::optional<std::string> ReadFarText(FARPTR p) {
  std::string text;
  for (DWORD i = 0; i < kMaxNameLength; ++i) {
    // Counted in a DWORD so that a text running past offset 0xFFFF ends the read instead of
    // wrapping round to offset 0 of the segment.
    DWORD offset = DWORD{OffsetOf(p)} + i;
    if (offset > 0xFFFF) return std::nullopt;
    const std::uint8_t* c = Resolve(MakeFarPtr(SelectorOf(p), static_cast<WORD>(offset)), 1);
    if (c == nullptr) return std::nullopt;
    if (*c == 0) return text;
    text += static_cast<char>(*c);
  }
  return std::nullopt;
}

std::string CompanionPath(const std::string& modulePath, const std::string& companion) {
  std::filesystem::path folder = std::filesystem::path(modulePath).parent_path();
  // A bare file name has no parent folder. The "." keeps a slash in the result, which makes dlopen
  // open that very file rather than search its library paths.
  if (folder.empty()) folder = ".";
  return (folder / companion).string();
}

bool SameBlock(const ThunkData16& data16, const ThunkData32& data32) {
  return std::memcmp(data32.Signature, kThunkSignature, sizeof kThunkSignature) == 0 &&
         data32.ScriptValue == data16.ScriptValue;
}

// Loads the companion and links it; gives the reason on failure.
BOOL Attach(ThunkData16& data16, FARPTR thunkData16, const std::string& dll16, const std::string& dll32,
            const std::string& name32, std::string& why) {
  Links& l = links();
  {
    std::lock_guard lock(l.mutex);
    for (Link& link : l.links) {
      // A block already linked is only counted: the companion is not loaded again, its entry is
      // not called, and the names passed this time are not compared.
      if (link.data16 == thunkData16) {
        ++link.attachCount;
        return 1;
      }
    }
  }
  std::string modulePath = FindModuleFile(dll16);
  if (modulePath.empty()) {
    why = dll16 + " is not loaded";
    return 0;
  }
  std::string path = CompanionPath(modulePath, dll32);
  // The dynamic loader would wait on a FIFO for ever and read a device without end.
  if (std::string refusal; !CheckBoundedFile(path, kModuleFile, refusal)) {
    why = "cannot load the companion: " + refusal;
    return 0;
  }
  void* companion = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (companion == nullptr) {
    const char* error = dlerror();
    why = "cannot load " + path + ": " + (error ? error : "unknown reason");
    return 0;
  }
  // The 32-bit block lies in the companion's own memory, so this pointer is valid only until
  // dlclose.
  auto* data32 = static_cast<ThunkData32*>(dlsym(companion, name32.c_str()));
  if (data32 == nullptr || !SameBlock(data16, *data32)) {
    why = data32 == nullptr ? path + " exports no " + name32 : "the thunk data of " + path + " differs";
    dlclose(companion);
    return 0;
  }
  auto entry = reinterpret_cast<CompanionEntryFn>(dlsym(companion, kCompanionEntry));
  DWORD number = 0;
  {
    std::lock_guard lock(l.mutex);
    // Numbers start at 1, which leaves 0 in LinkState to mean no link. A refused attach still uses
    // up its number.
    number = l.nextNumber++;
  }
  // The table is set before the entry runs, so the companion can already call 16-bit targets while
  // it attaches. A refusal therefore has to clear both blocks again.
  data32->TargetTable.store(data16.TargetTable);
  data16.LinkState = number;
  if (entry != nullptr && entry(companion, DLL_PROCESS_ATTACH, nullptr) == 0) {
    data32->TargetTable.store(kNullFarPtr);
    data16.LinkState = 0;
    dlclose(companion);
    why = path + " refused to attach";
    return 0;
  }
  std::lock_guard lock(l.mutex);
  // Listed only once the entry has accepted, with the first attach counted.
  l.links.push_back(Link{thunkData16, companion, data32, entry, 1});
  return 1;
}

// Undoes a link that is no longer listed: first the 32-bit block's table, so that a call already
// waiting for the entry lock finds no table once it gets in; then the companion's detach; then
// the companion itself.
void Unlink(const Link& link) {
  link.data32->TargetTable.store(kNullFarPtr);
  if (link.entry != nullptr) link.entry(link.companion, DLL_PROCESS_DETACH, nullptr);
  dlclose(link.companion);
}

BOOL Detach(ThunkData16& data16, FARPTR thunkData16, std::string& why) {
  Links& l = links();
  Link link;
  {
    std::lock_guard lock(l.mutex);
    auto it = l.links.begin();
    while (it != l.links.end() && it->data16 != thunkData16) ++it;
    if (it == l.links.end()) {
      why = "no link was made";
      return 0;
    }
    // After two attaches, the first detach lowers the count to 1 and succeeds with the link
    // intact; the second brings it to 0 and goes on to undo it.
    if (--it->attachCount > 0) return 1;
    link = *it;
    // Taking the link off the list under the lock leaves this call as its sole holder, so Unlink
    // runs once for it and without the lock.
    l.links.erase(it);
  }
  data16.LinkState = 0;
  Unlink(link);
  return 1;
}

}  // namespace

bool ThunkCall16(const ThunkData32& data, unsigned target) {
  ModuleEntry entry;
  // Loaded after the ModuleEntry is made, so a call that had to wait there sees a table cleared in
  // the meantime.
  FARPTR table = data.TargetTable.load();
  if (table == kNullFarPtr || target >= data.TargetCount) return false;
  DWORD offset = DWORD{OffsetOf(table)} + target * kTargetSize;
  // A slot must start within the segment. With four-byte slots and a table at 0xFFF8, index 1
  // starts at 0xFFFC and passes, but index 2 would start at 0x10000 and is refused.
  if (offset > 0xFFFF) return false;
  const std::uint8_t* slot = Resolve(MakeFarPtr(SelectorOf(table), static_cast<WORD>(offset)), kTargetSize);
  if (slot == nullptr) return false;
  FARPTR proc = kNullFarPtr;
  // Copied bytewise because a slot in 16-bit memory need not be aligned for a FARPTR.
  std::memcpy(&proc, slot, sizeof proc);
  return CallFarProc(proc);
}

// The 16-bit blocks are left as they are: the memory they lie in may be gone already.
void detail::ResetThunkLinks() {
  std::vector<Link> linked;
  {
    Links& l = links();
    std::lock_guard lock(l.mutex);
    // The swap empties the list at once, so the detach entries run without the lock. Each link is
    // undone whatever its attach count.
    linked.swap(l.links);
    l.nextNumber = 1;
  }
  for (const Link& link : linked) Unlink(link);
}

std::size_t ThunkLinkCount() {
  Links& l = links();
  std::lock_guard lock(l.mutex);
  return l.links.size();
}

}  // namespace win16

BOOL ThunkConnect16(FARPTR pszDll16, FARPTR pszDll32, HINSTANCE hInst, DWORD dwReason, FARPTR thunkData16,
                    FARPTR pszThunkData32, WORD thunkSegment) {
  using namespace win16;
  ModuleEntry entry;
  std::optional<std::string> dll16 = ReadFarText(pszDll16);
  std::optional<std::string> dll32 = ReadFarText(pszDll32);
  std::optional<std::string> name32 = ReadFarText(pszThunkData32);
  auto* data16 = FarPtrTo<ThunkData16>(thunkData16);
  BOOL result = 0;
  std::string why;
  if (!dll16 || !dll32 || !name32 || data16 == nullptr) {
    why = "a name or the 16-bit thunk data does not resolve";
  } else if (std::memcmp(data16->Signature, kThunkSignature, sizeof kThunkSignature) != 0) {
    why = "the 16-bit thunk data has no signature";
  } else if (dwReason == DLL_PROCESS_ATTACH) {
    result = Attach(*data16, thunkData16, *dll16, *dll32, *name32, why);
  } else if (dwReason == DLL_PROCESS_DETACH) {
    result = Detach(*data16, thunkData16, why);
  } else {
    why = "unknown reason";
  }
  // Failures are traced too, with a name that did not resolve shown as an empty text.
  TraceLine line("ThunkConnect16");
  line.Arg("dll16", dll16.value_or(""))
      .Arg("dll32", dll32.value_or(""))
      .Arg("hInst", hInst)
      .Arg("dwReason", dwReason)
      .Arg("thunkData32", name32.value_or(""))
      .Arg("thunkSegment", thunkSegment);
  if (!why.empty()) line.Arg("error", why);
  line.Result(result);
  return result;
}
