// The version resource (VS_VERSION_INFO): the fixed file information and the string tables.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "win16/kernel/types.h"

namespace win16 {

struct VersionString {
  std::string table;  // language and code page, e.g. "040904e4"
  std::string key;
  std::string value;
};

struct VersionInfo {
  DWORD fileVersionMS = 0, fileVersionLS = 0, productVersionMS = 0, productVersionLS = 0;
  DWORD fileFlags = 0, fileOS = 0, fileType = 0, fileSubtype = 0;
  std::vector<VersionString> strings;
  std::vector<DWORD> translations;  // low word language, high word code page
};

// Parses the 32-bit form of the version resource. False with a reason when it is damaged.
bool ParseVersionInfo(std::span<const std::uint8_t> bytes, VersionInfo& out, std::string& error);

}  // namespace win16
