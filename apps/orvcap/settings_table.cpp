/*
 * Joins the driver's setting table with a meaning for each entry, and imitates how the driver
 * reads and writes the stored bytes. LoadAsDriver turns raw registry data into a value through
 * ReadDecimal, falling back to the default with a reason, and StoredForm goes the other way.
 */
#include "settings_table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <strings.h>

#include "settings/setting_table.h"

namespace tool {
namespace {

constexpr std::size_t kDataSize = 10;
constexpr const char* kPrefix = "VFW.";

// What each of the driver's settings means, in the order of its table.
constexpr std::array<const char*, std::size(kSettingTable)> kMeanings = {
    "0 = PAL, 1 = NTSC",
    "0 = S-Video, 1 = Composite",
    "decoder contrast",
    "decoder brightness",
    "colour saturation",
    "1 = detect the video standard automatically",
    "capture size, a line of the capture table",
    "1 = filter the captured video",
    "1 = bob (field) capture",
};

const std::array<SettingInfo, std::size(kSettingTable)> kSettings = [] {
  std::array<SettingInfo, std::size(kSettingTable)> all{};
  for (std::size_t i = 0; i < all.size(); ++i) {
    const SettingDefinition& d = *kSettingTable[i];
    // The name points into the table's own string just past the prefix, so each ValueName must
    // begin with "VFW.".
    all[i] = SettingInfo{d.ValueName + std::strlen(kPrefix), d.Low, d.High, d.Default, kMeanings[i]};
  }
  return all;
}();

bool IsBlank(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

}  // namespace

std::span<const SettingInfo> Settings() { return kSettings; }

const SettingInfo* FindSetting(const std::string& name) {
  // The 4 is the length of kPrefix: "vfw.contrast" is looked up as "contrast".
  std::string bare = strncasecmp(name.c_str(), kPrefix, 4) == 0 ? name.substr(4) : name;
  for (const SettingInfo& s : kSettings) {
    if (strcasecmp(bare.c_str(), s.name) == 0) return &s;
  }
  return nullptr;
}

std::string ValueName(const SettingInfo& setting) { return std::string(kPrefix) + setting.name; }

std::int32_t ReadDecimal(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (IsBlank(*p)) ++p;
  unsigned char sign = *p;
  if (sign == '-' || sign == '+') ++p;
  // Text without digits reads as 0, and reading stops at the first other character. Large numbers
  // wrap: "4294967297" gives 1.
  std::uint32_t value = 0;
  while (*p >= '0' && *p <= '9') value = value * 10 + static_cast<std::uint32_t>(*p++ - '0');
  if (sign == '-') value = 0u - value;
  return static_cast<std::int32_t>(value);
}

LoadedSetting LoadAsDriver(const SettingInfo& setting, bool keyExists,
                           const std::optional<std::vector<std::uint8_t>>& data) {
  // Starts as the default, so each early return only has to add its reason. Empty data is not
  // refused: it reads as 0 and is then judged by the range.
  LoadedSetting loaded{setting.fallback, true, {}};
  if (!keyExists) {
    loaded.why = "no settings key";
    return loaded;
  }
  if (!data) {
    loaded.why = "not stored";
    return loaded;
  }
  if (data->size() > kDataSize) {
    loaded.why = "longer than 10 bytes";
    return loaded;
  }
  // One byte longer than the data can be, so ten digits still end in a zero.
  char text[kDataSize + 1] = {};
  std::copy(data->begin(), data->end(), text);
  // Compared as unsigned, so "-1" becomes 4294967295 and not a value below the range.
  auto value = static_cast<std::uint32_t>(ReadDecimal(text));
  if (value < setting.low || value > setting.high) {
    loaded.why = "reads as " + std::to_string(value) + ", outside " + std::to_string(setting.low) + ".." +
                 std::to_string(setting.high);
    return loaded;
  }
  return LoadedSetting{value, false, {}};
}

std::vector<std::uint8_t> StoredForm(std::uint32_t value) {
  std::string digits = std::to_string(value);
  // A ten-digit value fills the data completely and leaves no terminating zero.
  std::vector<std::uint8_t> data(kDataSize, 0);
  std::memcpy(data.data(), digits.data(), std::min(digits.size(), kDataSize));
  return data;
}

}  // namespace tool
