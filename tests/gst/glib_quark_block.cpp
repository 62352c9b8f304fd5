/*
 * In a leak-checked build, searches the writable memory of the loaded GLib for the word that
 * points to its quark table and has the leak check ignore that block. The string of quark 1 is the
 * mark by which the search knows the table. The word's address is kept for later calls, but each
 * call reads and checks it anew, since GLib may have moved the table. In other builds only a stub
 * that returns true remains.
 */
#include "gst/glib_quark_block.h"
#include "support/leak_checked.h"

#ifdef ORVCAP_LEAK_CHECKED

#include <glib.h>
#include <link.h>
#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// The sanitizer runtime's allocator queries, as its allocator_interface.h declares them (GCC ships
// no header).
extern "C" int __sanitizer_get_ownership(const volatile void* p);
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);

namespace orvcap_test {
namespace {

constexpr char kGLibLibrary[] = "libglib-2.0.so";
constexpr std::size_t kBlockBytes = 2048 * sizeof(const char*);  // the table grows by as much

// GLib's pointer to its table, found once.
const void* const* tablePointer = nullptr;

bool IsTable(const void* candidate, const char* firstQuark) {
  // Ownership is asked first, so that a word that is no live heap block is never read through.
  if (candidate == nullptr || __sanitizer_get_ownership(candidate) == 0) return false;
  std::size_t size = __sanitizer_get_allocated_size(candidate);
  if (size == 0 || size % kBlockBytes != 0) return false;
  const auto* strings = static_cast<const char* const*>(candidate);
  // Quark 0 stands for no string, so slot 0 is null and the first string sits in slot 1.
  return strings[0] == nullptr && strings[1] == firstQuark;
}

// Looks through GLib's writable segments (its variables) for the pointer to the table.
int SearchGLib(dl_phdr_info* info, std::size_t, void* data) {
  if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, kGLibLibrary) == nullptr) return 0;
  const char* firstQuark = static_cast<const char*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) == 0) continue;
    std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
    std::uintptr_t end = begin + segment.p_memsz;
    // Rounds up to pointer alignment: with 8-byte pointers, 0x1003 becomes 0x1008.
    begin = (begin + alignof(void*) - 1) / alignof(void*) * alignof(void*);
    for (std::uintptr_t at = begin; at + sizeof(void*) <= end; at += sizeof(void*)) {
      const auto* word = reinterpret_cast<const void* const*>(at);
      if (IsTable(*word, firstQuark)) {
        tablePointer = word;
        return 1;
      }
    }
  }
  // Nonzero even without a find: this was GLib, so dl_iterate_phdr need not visit further
  // libraries.
  return 1;
}

}  // namespace

bool IgnoreGLibsQuarkBlock() {
  const char* firstQuark = g_quark_to_string(1);
  if (firstQuark == nullptr) return false;
  if (tablePointer == nullptr) dl_iterate_phdr(SearchGLib, const_cast<char*>(firstQuark));
  if (tablePointer == nullptr || !IsTable(*tablePointer, firstQuark)) return false;
  __lsan_ignore_object(*tablePointer);
  return true;
}

}  // namespace orvcap_test

#else

namespace orvcap_test {

bool IgnoreGLibsQuarkBlock() { return true; }

}  // namespace orvcap_test

#endif
