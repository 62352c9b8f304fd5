/*
 * Prints settings for the user, one function comparing two readings position by position against
 * the settings table and the other summing up a list of changes already made.
 */
#include "settings_changes.h"

#include <iomanip>
#include <ostream>

namespace tool {

void PrintSettingsChanges(std::ostream& out, const std::vector<client::LoadedSetting>& before,
                          const std::vector<client::LoadedSetting>& after) {
  constexpr int kNameWidth = 20;
  std::size_t i = 0;
  bool any = false;
  for (const client::SettingInfo& s : client::Settings()) {
    // Both readings must be in the table's order; positions that either one lacks are skipped
    // without a word.
    if (i < before.size() && i < after.size() && before[i].value != after[i].value) {
      // The heading waits for the first difference, so `any` also decides the "none" line.
      if (!any) out << "settings changed:\n";
      any = true;
      out << "  " << std::left << std::setw(kNameWidth) << client::ValueName(s) << std::right << before[i].value
          << " -> " << after[i].value << "\n";
    }
    ++i;
  }
  if (!any) out << "settings changed: none\n";
}

void NoteSavedSettings(std::ostream& err, const std::vector<client::SettingChange>& changes) {
  if (changes.empty()) return;
  err << "orvcap: saved as the driver's settings: " << client::DescribeChanges(changes)
      << "; orvcap settings reset restores the defaults\n";
}

}  // namespace tool
