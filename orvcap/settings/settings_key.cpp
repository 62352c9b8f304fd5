/*
 * Joins prefix, vendor key name and suffix into one registry path, after checking that the name
 * ends inside its field.
 */
#include "settings/settings_key.h"

#include "driver/driver_state.h"

namespace {

constexpr char kKeyPrefix[] = "SOFTWARE\\";
constexpr char kKeySuffix[] = "\\VFW";
constexpr unsigned kPrefixLength = sizeof kKeyPrefix - 1;  // 9
constexpr unsigned kSuffixLength = sizeof kKeySuffix - 1;  // 4
constexpr unsigned kNameFieldSize = escape::display_info::kVendorKey.size;
constexpr unsigned kMaxNameLength = kNameFieldSize - 1;

// The copy loops in BuildSettingsKeyPath have no bounds check of their own and depend on this: 9 +
// 35 + 4 + 1 is 49 bytes of 50.
static_assert(kPrefixLength + kMaxNameLength + kSuffixLength + 1 <= kSettingsKeyPathSize);

}  // namespace

WORD BuildSettingsKeyPath(char* path) {
  const char* name = VendorKeyName();
  unsigned nameLength = 0;
  while (nameLength < kNameFieldSize && name[nameLength] != '\0') ++nameLength;
  // Only a field without a NUL brings the count to kNameFieldSize.
  if (nameLength > kMaxNameLength) return 0;

  unsigned at = 0;
  for (unsigned i = 0; i < kPrefixLength; ++i) path[at++] = kKeyPrefix[i];
  for (unsigned i = 0; i < nameLength; ++i) path[at++] = name[i];
  for (unsigned i = 0; i < kSuffixLength; ++i) path[at++] = kKeySuffix[i];
  path[at] = '\0';
  return 1;
}
