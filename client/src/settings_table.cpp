/*
 * Joins the driver's table of setting definitions with a meaning for each, and translates between
 * stored bytes and the values the driver loads. LoadAsDriver and StoredForm leave the decoding and
 * encoding to the driver tables' functions, so the client's reading follows theirs.
 */
#include "client/settings_table.h"

#include <array>
#include <string_view>
#include <strings.h>

#include "client/driver_tables.h"

namespace client {
namespace {

constexpr std::string_view kPrefix = kSettingNamePrefix;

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

// Keeps the order of kSettingTable, by which kMeanings is matched: a setting inserted there needs
// its meaning at the same place.
const std::array<SettingInfo, std::size(kSettingTable)> kSettings = [] {
  std::array<SettingInfo, std::size(kSettingTable)> all{};
  for (std::size_t i = 0; i < all.size(); ++i) {
    const SettingDefinition& d = *kSettingTable[i];
    // The short name is a pointer into ValueName just past the prefix, not a copy, so each
    // ValueName must begin with kPrefix.
    all[i] = SettingInfo{d.ValueName + kPrefix.size(), d.Low, d.High, d.Default, kMeanings[i], &d};
  }
  return all;
}();

}  // namespace

std::span<const SettingInfo> Settings() { return kSettings; }

const SettingInfo* FindSetting(const std::string& name) {
  // The prefix may be given or left out, in upper or lower case.
  std::string bare =
      strncasecmp(name.c_str(), kPrefix.data(), kPrefix.size()) == 0 ? name.substr(kPrefix.size()) : name;
  for (const SettingInfo& s : kSettings) {
    if (strcasecmp(bare.c_str(), s.name) == 0) return &s;
  }
  return nullptr;
}

std::string ValueName(const SettingInfo& setting) { return std::string(kPrefix) + setting.name; }

LoadedSetting LoadAsDriver(const SettingInfo& setting, bool keyExists,
                           const std::optional<std::vector<std::uint8_t>>& data) {
  const SettingDefinition& definition = *setting.definition;
  // This is the value for nothing stored. The early returns below keep it and add only the reason.
  LoadedSetting loaded{LoadedSettingValue(definition, nullptr), true, {}};
  if (!keyExists) {
    loaded.why = "no settings key";
    return loaded;
  }
  if (!data) {
    loaded.why = "not stored";
    return loaded;
  }
  // Checked before decoding; exactly kSettingDataSize bytes still pass, and so does shorter data.
  if (data->size() > kSettingDataSize) {
    loaded.why = "longer than " + std::to_string(kSettingDataSize) + " bytes";
    return loaded;
  }
  const DWORD value =
      StoredSettingValue(reinterpret_cast<const char*>(data->data()), static_cast<unsigned>(data->size()));
  if (!definition.Accepts(value)) {
    loaded.why = "reads as " + std::to_string(value) + ", outside " + std::to_string(setting.low) + ".." +
                 std::to_string(setting.high);
    return loaded;
  }
  return LoadedSetting{LoadedSettingValue(definition, &value), false, {}};
}

std::vector<std::uint8_t> StoredForm(std::uint32_t value) {
  const SettingData data = StoredSettingData(value);
  // The two pointers select the vector's range constructor, so the result has kSettingDataSize
  // bytes for whatever value.
  return {data.bytes, data.bytes + kSettingDataSize};
}

}  // namespace client
