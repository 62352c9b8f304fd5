/*
 * Takes snapshots of the driver's stored settings, reads them as the driver would load them, and
 * describes or undoes the difference between two. A snapshot holds one entry for each of
 * Settings(), in that order, and the functions here pair entries by index. ChangedSettings
 * compares loaded values while PutBackStoredSettings compares stored ones, so a value can be put
 * back without counting as a change.
 */
#include "client/stored_settings.h"

#include "client/driver_tables.h"
#include "win16/registry/registry_host.h"

namespace client {
namespace {

// How a value of one setting reads to a person.
enum class Shown { Number, Standard, Connector, Switch, Size };

// A setting as the driver's dialogs name it, and how its values read.
struct SettingWords {
  const SettingDefinition* definition;
  const char* name;
  Shown shown;
};

// Rows are found by the address of their definition. A setting without a row is left out of
// DescribeChanges.
constexpr SettingWords kWords[] = {
    {&kInputStandardSetting, "Standard", Shown::Standard},
    {&kInputConnectorSetting, "Input", Shown::Connector},
    {&kContrastSetting, "Contrast", Shown::Number},
    {&kBrightnessSetting, "Brightness", Shown::Number},
    {&kColorSetting, "Color", Shown::Number},
    {&kAutoDetectSetting, "Auto Detect", Shown::Switch},
    {&kModeIndexSetting, "size", Shown::Size},
    {&kFilterVideoSetting, "Filter Video", Shown::Switch},
    {&kBobVideoSetting, "Bob Video", Shown::Switch},
};

std::string ValueText(Shown shown, std::uint32_t value) {
  switch (shown) {
    case Shown::Standard:
      return StandardName(value);
    case Shown::Connector:
      return value == 1 ? "Composite" : "S-Video";
    case Shown::Switch:
      return value != 0 ? "on" : "off";
    case Shown::Size:
      // An index past the capture table has no size to show and is printed as a plain number.
      if (value < kCaptureModeCount) {
        const CaptureMode& mode = CaptureModeTable[value];
        return std::to_string(mode.Width) + "x" + std::to_string(mode.Height);
      }
      break;
    case Shown::Number:
      break;
  }
  return std::to_string(value);
}

}  // namespace

std::string StandardName(std::uint32_t value) { return value == 0 ? "PAL" : "NTSC"; }

StoredSettings ReadStoredSettings(const std::string& key) {
  StoredSettings stored;
  stored.keyExists = win16::RegistryKeyExists(key);
  for (const SettingInfo& s : Settings()) {
    // Without the key, each setting still gets an empty entry, which keeps the indexes aligned.
    stored.values.push_back(stored.keyExists ? win16::RegistryGetValue(key, ValueName(s)) : std::nullopt);
  }
  return stored;
}

std::vector<LoadedSetting> AsLoaded(const StoredSettings& stored) {
  std::vector<LoadedSetting> loaded;
  std::size_t i = 0;
  for (const SettingInfo& s : Settings()) {
    std::optional<std::vector<std::uint8_t>> data;
    // A snapshot with too few entries reads as not stored for the rest.
    if (i < stored.values.size() && stored.values[i]) data = stored.values[i]->data;
    loaded.push_back(LoadAsDriver(s, stored.keyExists, data));
    ++i;
  }
  return loaded;
}

std::vector<LoadedSetting> SettingsAsLoaded(const std::string& key) { return AsLoaded(ReadStoredSettings(key)); }

host::Status PutBackStoredSettings(const std::string& key, const StoredSettings& before, const StoredSettings& after) {
  std::vector<win16::RegistryValueRestore> restores;
  std::size_t i = 0;
  for (const SettingInfo& s : Settings()) {
    // Only differing values are passed on, each with its earlier and later state; an empty earlier
    // state means it was not stored before.
    if (i < before.values.size() && i < after.values.size() && before.values[i] != after.values[i]) {
      restores.push_back({ValueName(s), before.values[i], after.values[i]});
    }
    ++i;
  }
  // With no difference the registry is not touched.
  if (restores.empty()) return {};
  if (auto outcome = win16::RegistryRestoreValues(key, restores); !outcome) {
    return host::Error{"the driver's settings could not be put back as they were: " + outcome.message};
  }
  return {};
}

std::vector<SettingChange> ChangedSettings(const StoredSettings& before, const StoredSettings& after) {
  const std::vector<LoadedSetting> was = AsLoaded(before), is = AsLoaded(after);
  std::vector<SettingChange> changes;
  for (std::size_t i = 0; i < Settings().size(); ++i) {
    // Removing a value equal to the one the driver falls back on is no change. The pointer leads
    // into the static table, so it outlives both snapshots.
    if (was[i].value != is[i].value) changes.push_back({&Settings()[i], was[i].value, is[i].value});
  }
  return changes;
}

std::string DescribeChanges(const std::vector<SettingChange>& changes) {
  std::string text;
  for (const SettingChange& change : changes) {
    for (const SettingWords& words : kWords) {
      if (words.definition != change.setting->definition) continue;
      // Two changes read, for example, "Standard PAL -> NTSC, Filter Video off -> on".
      if (!text.empty()) text += ", ";
      text += std::string(words.name) + " " + ValueText(words.shown, change.before) + " -> " +
              ValueText(words.shown, change.after);
    }
  }
  return text;
}

}  // namespace client
