// The registry store as REGEDIT4 text, the form regedit exports and imports:
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Name\VFW]
//   "Text"="a \"quoted\" C:\\path"
//   "Number"=dword:0000000a
//   "Bytes"=hex:01,02
//   "Other"=hex(7):61,00,00
//   @="the default value"
//
// Text form ("name"="text") is used only when the data is exactly the text and one NUL, so that
// every value reads back byte for byte; any other REG_SZ data is written as hex(1):. Lines end
// with CR LF when written; CR LF or LF are accepted when read. Long hex lists are continued on
// the next line after a "\". Lines starting with ";" are comments and are not kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "win16/registry/registry_store.h"

namespace win16 {

std::string FormatRegistryText(const RegistryStore& store);
// The size of FormatRegistryText(store), found without making the text.
std::size_t FormattedRegistrySize(const RegistryStore& store);

struct RegistryTextError {
  unsigned line = 0;  // 1-based
  std::string what;
};

// Fills `store` (cleared first) from the text. On failure gives false, names the first line
// that is wrong, and leaves `store` empty. A key path, value name or value data beyond the limits
// of registry_store.h makes its line wrong, and so does a key line whose keys would take the key
// lines written so far beyond `maxWrittenSize` bytes: a key line names every key above its key,
// and each of those takes a line of its own when the store is written, so that a short text can
// make a store far larger than itself.
bool ParseRegistryText(std::string_view text, RegistryStore& store, RegistryTextError& error,
                       std::size_t maxWrittenSize = SIZE_MAX);

}  // namespace win16
