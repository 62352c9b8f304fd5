#include "settings_changes.h"

#include <iomanip>
#include <ostream>

#include "win16/registry/registry_host.h"

namespace tool {

std::vector<client::LoadedSetting> SettingsAsLoaded(const std::string& key) {
  bool keyExists = win16::RegistryKeyExists(key);
  std::vector<client::LoadedSetting> values;
  for (const client::SettingInfo& s : client::Settings()) {
    std::optional<std::vector<std::uint8_t>> data;
    if (auto v = win16::RegistryGetValue(key, client::ValueName(s))) data = v->data;
    values.push_back(client::LoadAsDriver(s, keyExists, data));
  }
  return values;
}

void PrintSettingsChanges(std::ostream& out, const std::vector<client::LoadedSetting>& before,
                          const std::vector<client::LoadedSetting>& after) {
  constexpr int kNameWidth = 20;
  std::size_t i = 0;
  bool any = false;
  for (const client::SettingInfo& s : client::Settings()) {
    if (i < before.size() && i < after.size() && before[i].value != after[i].value) {
      if (!any) out << "settings changed:\n";
      any = true;
      out << "  " << std::left << std::setw(kNameWidth) << client::ValueName(s) << std::right << before[i].value
          << " -> " << after[i].value << "\n";
    }
    ++i;
  }
  if (!any) out << "settings changed: none\n";
}

}  // namespace tool
