/*
 * Joins prefix, display driver's key name and suffix into one path, measuring the name first so
 * that a refused one leaves the caller's buffer untouched.
 */
#include "settings/settings_key.h"

#include "state/driver_state.h"
#include "settings/setting_storage.h"

namespace {

constexpr unsigned kPrefixLength = sizeof kSettingsKeyPrefix - 1;
constexpr unsigned kSuffixLength = sizeof kSettingsKeySuffix - 1;
constexpr unsigned kNameFieldSize = escape::display_info::kVendorKey.size;
constexpr unsigned kMaxNameLength = kNameFieldSize - 1;

// A 35-character name and the NUL leave 14 of the 50 bytes for prefix and suffix together.
static_assert(kPrefixLength + kMaxNameLength + kSuffixLength + 1 <= kSettingsKeyPathSize);

}  // namespace

WORD BuildSettingsKeyPath(char* path) {
  const char* name = VendorKeyName();
  unsigned nameLength = 0;
  while (nameLength < kNameFieldSize && name[nameLength] != '\0') ++nameLength;
  // The length reaches 36 only when the field holds no NUL; an empty name passes, and the suffix
  // then directly follows the prefix.
  if (nameLength > kMaxNameLength) return 0;

  unsigned at = 0;
  for (unsigned i = 0; i < kPrefixLength; ++i) path[at++] = kSettingsKeyPrefix[i];
  for (unsigned i = 0; i < nameLength; ++i) path[at++] = name[i];
  for (unsigned i = 0; i < kSuffixLength; ++i) path[at++] = kSettingsKeySuffix[i];
  path[at] = '\0';
  return 1;
}
