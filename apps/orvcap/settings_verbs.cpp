// orvcap setup and orvcap settings: the driver's registry key and its nine values.
#include <iomanip>
#include <ostream>

#include "board_setup.h"
#include "platform_setup.h"
#include "settings_changes.h"
#include "settings_table.h"
#include "tool.h"
#include "win16/registry.h"
#include "win16/registry_host.h"

namespace tool {
namespace {

// The registry and the display driver, and from them the settings key.
bool Prepare(Context& context, BoardSession& board, std::string& key) {
  std::string error;
  // The registry comes first, and a failure there leaves the board unstarted. Whichever step fails
  // has filled `error`, which Fail prints here, so callers only return the exit code.
  if (!UseRegistry(context, error) || !board.Start(context, error)) {
    Fail(context, error);
    return false;
  }
  // The settings key is named after the display driver, so its name can be asked for only once the
  // board session has started.
  auto name = DisplayVendorKeyName(error);
  if (!name) {
    Fail(context, error);
    return false;
  }
  key = SettingsKeyPath(*name);
  return true;
}

int RunSetup(Context& context) {
  if (!context.args.empty()) return UsageError(context, "setup takes no arguments");
  // Declared here and not inside Prepare, so that the session lasts through the registry work that
  // follows.
  BoardSession board;
  std::string key;
  if (!Prepare(context, board, key)) return kExitError;
  // Must be read before the create call below, after which the key is there in either case; it
  // only picks the word "exists" or "created".
  bool existed = win16::RegistryListValues(key).has_value();
  if (auto outcome = win16::RegistryCreateKey(key); !outcome) return Fail(context, outcome.message);
  context.out << (existed ? "exists:  " : "created: ") << key << "\n"
              << "store:   " << (win16::RegistryFile().empty() ? "(memory)" : win16::RegistryFile()) << "\n";
  return kExitOk;
}

// Works without the key as well: the missing key is noted in the heading, and the values are
// listed all the same.
int ShowSettings(Context& context, const std::string& key) {
  auto values = win16::RegistryListValues(key);
  context.out << "key:   " << key << (values ? "" : "  (missing: run orvcap setup)") << "\n"
              << "store: " << (win16::RegistryFile().empty() ? "(memory)" : win16::RegistryFile()) << "\n\n";
  std::vector<LoadedSetting> loadedValues = SettingsAsLoaded(key);
  for (std::size_t i = 0; i < loadedValues.size(); ++i) {
    // The loaded values are matched to the table by position, so SettingsAsLoaded must keep the
    // order of Settings().
    const SettingInfo& s = Settings()[i];
    const LoadedSetting& loaded = loadedValues[i];
    context.out << std::left << std::setw(20) << ValueName(s) << std::right << std::setw(4) << loaded.value;
    if (loaded.isDefault) context.out << "  default (" << loaded.why << ")";
    context.out << "\n";
  }
  return kExitOk;
}

// Checks the name and the value before looking at the registry, so a usage error is reported even
// when the key is missing.
int SetSetting(Context& context, const std::string& key) {
  if (context.args.size() != 3) return UsageError(context, "settings set takes a NAME and a VALUE");
  const SettingInfo* s = FindSetting(context.args[1]);
  if (s == nullptr) return UsageError(context, "no setting is named " + context.args[1]);
  const std::string& text = context.args[2];
  std::size_t used = 0;
  unsigned long value = 0;
  // stoul throws on text without a number and on one too large for it; `used` is then 0, which the
  // length test below turns into the same usage error.
  try {
    value = std::stoul(text, &used, 10);
  } catch (const std::exception&) {
    used = 0;
  }
  // Each test catches something stoul lets through. "12abc" parses as 12 with `used` 2 of 5
  // characters. Empty text has length 0, equal to `used`, so it needs its own test, which also
  // guards text[0]. A minus sign is accepted by stoul and wraps round to an unsigned value, so
  // signs are refused outright.
  if (used != text.size() || text.empty() || text[0] == '-' || text[0] == '+' || value < s->low || value > s->high) {
    return UsageError(context, ValueName(*s) + " takes a whole number from " + std::to_string(s->low) + " to " +
                                   std::to_string(s->high) + " (" + s->meaning + "), not " + text);
  }
  // Setting a value does not create the key; that is left to orvcap setup.
  if (!win16::RegistryListValues(key)) return Fail(context, "the settings key " + key + " is missing: run orvcap setup");
  auto outcome = win16::RegistrySetValue(key, ValueName(*s), REG_SZ, StoredForm(static_cast<std::uint32_t>(value)));
  if (!outcome) return Fail(context, outcome.message);
  context.out << ValueName(*s) << " = " << value << "\n";
  return kExitOk;
}

int ResetSettings(Context& context, const std::string& key) {
  if (context.args.size() != 1) return UsageError(context, "settings reset takes no arguments");
  if (!win16::RegistryListValues(key)) return Fail(context, "the settings key " + key + " is missing: run orvcap setup");
  std::vector<std::string> names;
  // Names are taken from the table, so other values stored under the key are not in the list to
  // delete.
  for (const SettingInfo& s : Settings()) names.push_back(ValueName(s));
  if (auto outcome = win16::RegistryDeleteValues(key, names, false); !outcome) return Fail(context, outcome.message);
  context.out << "removed the nine settings; the driver loads its defaults\n";
  return kExitOk;
}

int RunSettings(Context& context) {
  std::string action = context.args.empty() ? "show" : context.args[0];
  // The action is checked before Prepare, so an unknown word is refused without starting the
  // board.
  if (action != "show" && action != "set" && action != "reset") {
    return UsageError(context, "settings takes show, set NAME VALUE or reset, not " + action);
  }
  if (action == "show" && context.args.size() > 1) return UsageError(context, "settings show takes no arguments");
  BoardSession board;
  std::string key;
  if (!Prepare(context, board, key)) return kExitError;
  // The actions get the whole argument list, action word included: "set" expects three arguments
  // with the name at index 1, and "reset" expects one.
  if (action == "set") return SetSetting(context, key);
  if (action == "reset") return ResetSettings(context, key);
  return ShowSettings(context, key);
}

// Ranges, defaults and meanings come from the settings table, so they stay in step with what
// SetSetting accepts.
std::string SettingsHelp() {
  std::string text =
      "[show | set NAME VALUE | reset]\n\n"
      "Shows the nine settings as the driver would load them at its next bring-up, marking those\n"
      "that fall back to a default and why; stores one; or removes them all. The settings live\n"
      "under HKEY_LOCAL_MACHINE\\SOFTWARE\\<display driver's key name>\\VFW, which orvcap setup\n"
      "creates.\n\nsettings:\n";
  for (const SettingInfo& s : Settings()) {
    // Pads the name to 16 columns: an 8-letter name gets 8 spaces. The subtraction is unsigned, so
    // names in the table must be no longer than 16 characters.
    text += "  " + std::string(s.name) + std::string(16 - std::string(s.name).size(), ' ') + std::to_string(s.low) +
            ".." + std::to_string(s.high) + ", default " + std::to_string(s.fallback) + ": " + s.meaning + "\n";
  }
  return text + BoardOptionsHelp();
}

}  // namespace

Verb SetupVerb() {
  return {"setup", "create the driver's registry key for the installed display driver",
          "\n\nCreates HKEY_LOCAL_MACHINE\\SOFTWARE\\<key name>\\VFW for the display driver in use (the\n"
          "name its display information block reports). Existing values are left alone.\n" +
              BoardOptionsHelp(),
          RunSetup};
}

Verb SettingsVerb() { return {"settings", "show, set or reset the nine driver settings", SettingsHelp(), RunSettings}; }

}  // namespace tool
