// orvcap setup and orvcap settings: the driver's registry key and its nine values.
#include <iomanip>
#include <memory>
#include <optional>
#include <ostream>

#include "client/board_setup.h"
#include "client/card_in_use.h"
#include "client/platform_setup.h"
#include "client/settings_table.h"
#include "command_line.h"
#include "json_output.h"
#include "numbers.h"
#include "client/stored_settings.h"
#include "tool.h"
#include "win16/registry/registry.h"
#include "win16/registry/registry_host.h"

namespace tool {
namespace {

// The registry and the display driver, and from them the settings key.
host::Expected<std::string> Prepare(const Context& context, client::BoardSession& board) {
  // The order is needed: the settings key contains the name of the display driver in use, so it is
  // asked for last. The board belongs to the caller and so stays up after this function returns.
  if (host::Status registry = client::UseRegistry(context); !registry) return registry.error();
  if (host::Status started = board.Start(context); !started) return started.error();
  return client::SettingsKey();
}

int RunSetup(Context& context) {
  client::BoardSession board;
  auto prepared = Prepare(context, board);
  if (!prepared) return Fail(context, prepared.error().Message());
  const std::string& key = *prepared;
  // Read before the key is created, as afterwards the answer would be yes in both cases.
  // RegistryCreateKey is called either way, and only the word printed differs.
  bool existed = win16::RegistryKeyExists(key);
  if (auto outcome = win16::RegistryCreateKey(key); !outcome) return Fail(context, outcome.message);
  // An empty file name means the store lives in memory, in which case the new key has no file to
  // be kept in.
  context.out << (existed ? "exists:  " : "created: ") << key << "\n"
              << "store:   " << (win16::RegistryFile().empty() ? "(memory)" : win16::RegistryFile()) << "\n";
  return kExitOk;
}

// The store's file, or nothing for a store in memory.
nlohmann::json StoreJson() {
  return win16::RegistryFile().empty() ? nlohmann::json(nullptr) : nlohmann::json(win16::RegistryFile());
}

void ShowSettingsJson(Context& context, const std::string& key) {
  nlohmann::json settings = nlohmann::json::array();
  std::vector<client::LoadedSetting> loadedValues = client::SettingsAsLoaded(key);
  // The loaded values and the settings table run in parallel: entry i of one belongs to entry i of
  // the other. The names come from the table, so both must keep the same order.
  for (std::size_t i = 0; i < loadedValues.size(); ++i) {
    const client::LoadedSetting& loaded = loadedValues[i];
    // "default" is a flag saying that the value is a fallback, not the default value itself. "why"
    // gives the reason for the fallback and is null for a value that was loaded from the store.
    settings.push_back({{"name", client::ValueName(client::Settings()[i])},
                        {"value", loaded.value},
                        {"default", loaded.isDefault},
                        {"why", loaded.isDefault ? nlohmann::json(loaded.why) : nlohmann::json(nullptr)}});
  }
  WriteJson(
      context.out,
      {{"key", key}, {"key_exists", win16::RegistryKeyExists(key)}, {"store", StoreJson()}, {"settings", settings}});
}

// A key that does not exist is no error here. The text form points to orvcap setup, the settings
// are still listed as they would be loaded, and the exit status is success.
int ShowSettings(Context& context, const std::string& key, bool json) {
  if (json) {
    ShowSettingsJson(context, key);
    return kExitOk;
  }
  const bool keyExists = win16::RegistryKeyExists(key);
  context.out << "key:   " << key << (keyExists ? "" : "  (missing: run orvcap setup)") << "\n"
              << "store: " << (win16::RegistryFile().empty() ? "(memory)" : win16::RegistryFile()) << "\n\n";
  std::vector<client::LoadedSetting> loadedValues = client::SettingsAsLoaded(key);
  for (std::size_t i = 0; i < loadedValues.size(); ++i) {
    const client::SettingInfo& s = client::Settings()[i];
    const client::LoadedSetting& loaded = loadedValues[i];
    context.out << std::left << std::setw(20) << client::ValueName(s) << std::right << std::setw(4) << loaded.value;
    if (loaded.isDefault) context.out << "  default (" << loaded.why << ")";
    context.out << "\n";
  }
  return kExitOk;
}

// After a change of the stored settings: one line when runs of other processes have the driver
// open, since each driver stores its own settings at its close and so replaces the change.
void NoteCardUsers(Context& context) {
  // Called only after a change has succeeded. The note goes to err, so the JSON on out stays a
  // single document that can be parsed.
  const std::vector<pid_t> users = client::CardUsers();
  if (users.empty()) return;
  std::string ids;
  // Joins the numbers with commas, the separator being left out before the first: 812 and 977 give
  // "812, 977".
  for (pid_t pid : users) ids += (ids.empty() ? "" : ", ") + std::to_string(pid);
  if (users.size() == 1) {
    context.err << "orvcap: a capture (process " << ids
                << ") is using the card: its driver will store its own settings when it ends, replacing this\n";
  } else {
    context.err << "orvcap: captures (processes " << ids
                << ") are using the card: their drivers will store their own settings when they end, replacing "
                   "this\n";
  }
}

// A setting and the value to store, as `settings set NAME VALUE` names them.
struct SettingValue {
  // Points to the entry FindSetting returned and does not own it. ReadSettingValue builds the
  // struct only after its null check, so SetSetting can use the pointer without another.
  const client::SettingInfo* setting;
  std::uint32_t value;
};

host::Expected<SettingValue> ReadSettingValue(const std::vector<std::string>& args) {
  // The action word itself is counted: "set NAME VALUE" is three arguments, with the name at index
  // 1 and the value at index 2.
  if (args.size() != 3) return host::Error{"settings set takes a NAME and a VALUE"};
  const client::SettingInfo* s = client::FindSetting(args[1]);
  if (s == nullptr) return host::Error{"no setting is named " + args[1]};
  // The number is parsed as a signed 64-bit value and held to the setting's own range before it is
  // narrowed. Cast without that check, -1 would become 4294967295.
  auto value = ParseNumber(
      args[2], NumberRule<std::int64_t>{client::ValueName(*s), s->low, s->high, "a whole number", s->meaning});
  if (!value) return value.error();
  return SettingValue{s, static_cast<std::uint32_t>(*value)};
}

int SetSetting(Context& context, const std::string& key, const SettingValue& set, bool json) {
  // Writing does not create the key; that is left to orvcap setup, so a missing key is reported
  // and nothing is stored.
  if (!win16::RegistryKeyExists(key)) return Fail(context, "the settings key " + key + " is missing: run orvcap setup");
  // The value is stored as a string (REG_SZ) in the form StoredForm gives it, not as a binary
  // number.
  auto outcome = win16::RegistrySetValue(key, client::ValueName(*set.setting), REG_SZ, client::StoredForm(set.value));
  if (!outcome) return Fail(context, outcome.message);
  if (json) {
    WriteJson(context.out, {{"name", client::ValueName(*set.setting)}, {"value", set.value}});
  } else {
    context.out << client::ValueName(*set.setting) << " = " << set.value << "\n";
  }
  NoteCardUsers(context);
  return kExitOk;
}

int ResetSettings(Context& context, const std::string& key, bool json) {
  if (!win16::RegistryKeyExists(key)) return Fail(context, "the settings key " + key + " is missing: run orvcap setup");
  std::vector<std::string> names;
  // Takes the names from the whole table, not from what the store holds, so the "removed" member
  // of the JSON lists every setting. The key itself is kept, and a later set works without another
  // setup.
  for (const client::SettingInfo& s : client::Settings()) names.push_back(client::ValueName(s));
  if (auto outcome = win16::RegistryDeleteValues(key, names, false); !outcome) return Fail(context, outcome.message);
  if (json) {
    WriteJson(context.out, {{"removed", names}});
  } else {
    // The number is written out here and in the help, while the names follow the table. A setting
    // added to the table needs both texts changed.
    context.out << "removed the nine settings; the driver loads its defaults\n";
  }
  NoteCardUsers(context);
  return kExitOk;
}

// The usage checks of `settings ACTION ...`: what is wrong, or the value `set` stores (none for
// the other actions).
host::Expected<std::optional<SettingValue>> CheckSettingsArguments(const std::vector<std::string>& args) {
  // No arguments at all means show, so the checks below have to allow for an empty list: show
  // accepts zero or one argument, reset exactly one, and set leaves its count to ReadSettingValue.
  std::string action = args.empty() ? "show" : args[0];
  if (action != "show" && action != "set" && action != "reset") {
    return host::Error{"settings takes show, set NAME VALUE or reset, not " + action};
  }
  if (action == "show" && args.size() > 1) return host::Error{"settings show takes no arguments"};
  if (action == "reset" && args.size() != 1) return host::Error{"settings reset takes no arguments"};
  if (action == "set") {
    auto set = ReadSettingValue(args);
    if (!set) return set.error();
    return std::optional<SettingValue>(*set);
  }
  // An empty optional is a success, not an error: the arguments are fine and there is nothing to
  // store.
  return std::optional<SettingValue>();
}

// The arguments are checked in full, including the value's range, before the registry or the board
// is touched. A usage error therefore changes nothing.
int RunSettings(Context& context, const std::vector<std::string>& args, bool json) {
  auto checked = CheckSettingsArguments(args);
  if (!checked) return UsageError(context, checked.error().Message());
  client::BoardSession board;
  auto key = Prepare(context, board);
  if (!key) return Fail(context, key.error().Message());
  // Only set yields a value, so its presence is enough to choose the action. The emptiness test on
  // the next line keeps args[0] from being read when no argument was given; show is what remains.
  if (const std::optional<SettingValue>& set = *checked) return SetSetting(context, *key, *set, json);
  if (!args.empty() && args[0] == "reset") return ResetSettings(context, *key, json);
  return ShowSettings(context, *key, json);
}

// Built when the verb is described, before a board has started, so the display driver's name is
// not known and a placeholder takes its place in the key. The lines for the settings come from the
// table, so their ranges and defaults match what set accepts.
std::string SettingsHelp() {
  std::string text =
      "[show | set NAME VALUE | reset]\n\n"
      "Shows the nine settings as the driver would load them at its next bring-up, marking those\n"
      "that fall back to a default and why; stores one; or removes them all. The settings live\n"
      "under " +
      client::SettingsKeyFor("<display driver's key name>") +
      ", which orvcap setup\n"
      "creates. A capture, snapshot, preview or orvcapsrc that has the driver open meanwhile stores\n"
      "its own settings when its driver closes, replacing what set or reset stored: they then say\n"
      "so, naming its process.\n\n"
      "  --json   one JSON object: the key, the store and each setting as loaded (show), the value\n"
      "           stored (set), or the values removed (reset); see the README\n\nsettings:\n";
  for (const client::SettingInfo& s : client::Settings()) {
    // Pads each name to 16 columns: a name of 10 letters gets 6 spaces. Names must not be longer
    // than 16, since the subtraction is unsigned and would wrap to a huge count.
    text += "  " + std::string(s.name) + std::string(16 - std::string(s.name).size(), ' ') + std::to_string(s.low) +
            ".." + std::to_string(s.high) + ", default " + std::to_string(s.fallback) + ": " + s.meaning + "\n";
  }
  return text + BoardOptionsReference();
}

}  // namespace

Verb SetupVerb() {
  // RunSetup takes nothing but the context, so it is passed as it is, without the shared state the
  // settings verb needs.
  return {"setup", "create the driver's registry key for the installed display driver",
          "\n\nCreates " + client::SettingsKeyFor("<key name>") +
              " for the display driver in use (the\n"
              "name its display information block reports). Existing values are left alone.\n" +
              BoardOptionsReference(),
          [](CLI::App& app) { return WithoutArguments(app, "setup", RunSetup); }};
}

Verb SettingsVerb() {
  return {"settings", "show, set or reset the nine driver settings", SettingsHelp(), [](CLI::App& app) -> VerbRun {
            // Two separate shared objects, both captured by the run lambda, so they outlive this
            // function and hold the parsed values by the time the verb runs.
            auto args = std::make_shared<std::vector<std::string>>();
            auto json = std::make_shared<bool>(false);
            AddArguments(app, *args);
            AddFlag(app, "--json", *json);
            return [args, json](Context& context) { return RunSettings(context, *args, *json); };
          }};
}

}  // namespace tool
