// LoadSettings: what each stored text loads as, and the defaults in place of anything missing,
// unreadable or out of range.
#include <functional>

#include "settings/settings.h"
#include "settings_fixture.h"
#include "support/trace_capture.h"
#include "win16/registry/registry.h"

namespace orvcap_test {
namespace {

using SettingsLoad = SettingsTest;

TEST_F(SettingsLoad, WithoutTheKeyEverySettingIsItsDefaultAndNothingIsCreated) {
  EXPECT_EQ(LoadSettings(), 1);
  EXPECT_EQ(Current(), kDefaults);
  EXPECT_EQ(win16::RegistrySnapshot(), win16::RegistryStore());
}

TEST_F(SettingsLoad, AnEmptyKeyGivesTheDefaults) {
  CreateKey();
  EXPECT_EQ(LoadSettings(), 1);
  EXPECT_EQ(Current(), kDefaults);
}

struct LoadCase {
  const char* name;
  std::vector<std::uint8_t> data;  // REG_SZ unless `type` says otherwise
  std::function<long long()> field;
  long long expected;
  DWORD type = REG_SZ;
};

std::vector<std::uint8_t> Text(std::string_view s) {
  std::vector<std::uint8_t> d(s.begin(), s.end());
  d.push_back(0);
  return d;
}
std::vector<std::uint8_t> Raw(std::string_view s) { return {s.begin(), s.end()}; }

long long InputStandard() { return DriverState.Source.InputStandard; }
long long InputConnector() { return DriverState.Source.InputConnector; }
long long Contrast() { return DriverState.Source.Contrast; }
long long Brightness() { return DriverState.Source.Brightness; }
long long Color() { return DriverState.Source.Color; }
long long AutoDetect() { return DriverState.Source.AutoDetect; }
long long ModeIndex() { return DriverState.Format.ModeIndex; }
long long FilterVideo() { return DriverState.Format.FilterVideo; }
long long BobVideo() { return DriverState.Format.BobVideo; }

TEST_F(SettingsLoad, EachValueIsTestedBeforeItIsTaken) {
  const LoadCase cases[] = {
      {"VFW.InputStandard", Text("0"), InputStandard, 0},
      {"VFW.InputStandard", Text("1"), InputStandard, 1},
      {"VFW.InputStandard", Text("-1"), InputStandard, 1},
      {"VFW.InputStandard", Text("2"), InputStandard, 1},
      {"VFW.InputStandard", Text("65537"), InputStandard, 1},  // low 16 bits 1, but all 32 are tested
      {"VFW.InputStandard", Text("65536"), InputStandard, 1},
      {"VFW.InputStandard", Text("abc"), InputStandard, 0},  // no digits read as 0: PAL
      {"VFW.InputStandard", Text("  +1"), InputStandard, 1},
      {"VFW.InputStandard", Text("-0"), InputStandard, 0},
      {"VFW.InputStandard", {1, 0, 0, 0}, InputStandard, 0, REG_DWORD},  // the type is not looked at
      {"VFW.InputConnector", Text("0"), InputConnector, 0},
      {"VFW.InputConnector", Text("- 5"), InputConnector, 0},
      {"VFW.InputConnector", Text("3"), InputConnector, 1},
      {"VFW.Contrast", Text("255"), Contrast, 255},
      {"VFW.Contrast", Text("256"), Contrast, 108},
      {"VFW.Contrast", Text("0"), Contrast, 0},
      {"VFW.Contrast", Text("12abc"), Contrast, 12},
      {"VFW.Contrast", Text("000000255"), Contrast, 255},   // nine characters and the NUL: 10 bytes
      {"VFW.Contrast", Text("0000000255"), Contrast, 108},  // ten characters and the NUL: too long
      {"VFW.Brightness", Text("300"), Brightness, 127},
      {"VFW.Brightness", Text("4294967295"), Brightness, 127},
      {"VFW.Brightness", Text("1"), Brightness, 1},
      {"VFW.Color", Text("17"), Color, 17},
      {"VFW.Color", Text("-1"), Color, 127},
      {"VFW.AutoDetect", Text("0"), AutoDetect, 0},
      {"VFW.AutoDetect", Text("2"), AutoDetect, 1},
      {"VFW.ModeIndex", Text("0"), ModeIndex, 4},
      {"VFW.ModeIndex", Text("1"), ModeIndex, 1},
      {"VFW.ModeIndex", Text("17"), ModeIndex, 17},
      {"VFW.ModeIndex", Text("18"), ModeIndex, 4},
      {"VFW.ModeIndex", Text("abc"), ModeIndex, 4},
      {"VFW.ModeIndex", Text("-17"), ModeIndex, 4},
      {"VFW.ModeIndex", {'9', 0, '1', '7', 0, 0, 0, 0, 0, 0}, ModeIndex, 9},  // filler after the NUL is ignored
      {"VFW.ModeIndex", Raw("0000000012"), ModeIndex, 12},  // ten bytes, no NUL: the digits end with the data
      {"VFW.ModeIndex", Raw("13"), ModeIndex, 13},
      {"VFW.ModeIndex", {}, ModeIndex, 4},  // no data: no digits, 0, not accepted
      {"VFW.FilterVideo", Text("0"), FilterVideo, 0},
      {"VFW.FilterVideo", Text("5"), FilterVideo, 1},
      {"VFW.BobVideo", Text("1"), BobVideo, 1},
      {"VFW.BobVideo", Text("2"), BobVideo, 0},
      {"vfw.bobvideo", Text("1"), BobVideo, 1},  // value names are not case-sensitive
  };
  for (const LoadCase& c : cases) {
    win16::UseMemoryRegistry();
    CreateKey();
    ASSERT_TRUE(win16::RegistrySetValue(kKeyPath, c.name, c.type, c.data));
    ScribbleSettings();
    LoadSettings();
    EXPECT_EQ(c.field(), c.expected) << c.name << " = \"" << std::string(c.data.begin(), c.data.end()) << "\"";
  }
}

TEST_F(SettingsLoad, AllNineAreReadFromTheKey) {
  CreateKey();
  const std::pair<const char*, const char*> stored[] = {
      {"VFW.InputStandard", "0"}, {"VFW.InputConnector", "0"}, {"VFW.Contrast", "1"},
      {"VFW.Brightness", "2"},    {"VFW.Color", "3"},          {"VFW.AutoDetect", "0"},
      {"VFW.ModeIndex", "17"},    {"VFW.FilterVideo", "0"},    {"VFW.BobVideo", "1"},
  };
  for (auto [name, text] : stored) PutText(name, text);
  orvcap_test::TraceCapture trace;
  LoadSettings();
  EXPECT_EQ(Current(), (Loaded{0, 0, 1, 2, 3, 0, 17, 0, 1}));

  // Each value: the key opened, the value asked for with 10 bytes, the key closed.
  std::vector<std::string> queried;
  for (const std::string& line : trace.Lines()) {
    if (orvcap_test::TraceField(line, "call") != "RegQueryValueEx") continue;
    queried.push_back(orvcap_test::TraceField(line, "name"));
    EXPECT_EQ(orvcap_test::TraceField(line, "cbBuffer"), "10");
  }
  EXPECT_EQ(queried, (std::vector<std::string>{"VFW.InputStandard", "VFW.InputConnector", "VFW.Contrast",
                                               "VFW.Brightness", "VFW.Color", "VFW.AutoDetect", "VFW.ModeIndex",
                                               "VFW.FilterVideo", "VFW.BobVideo"}));
  EXPECT_EQ(trace.Lines().size(), 27u);
}

TEST_F(SettingsLoad, TheKeyNameIsFoundWithoutCase) {
  ASSERT_TRUE(win16::RegistryCreateKey("HKEY_LOCAL_MACHINE\\Software\\orvanel koralith\\vfw"));
  ASSERT_TRUE(
      win16::RegistrySetValue("HKEY_LOCAL_MACHINE\\Software\\orvanel koralith\\vfw", "VFW.Color", REG_SZ, Text("9")));
  LoadSettings();
  EXPECT_EQ(DriverState.Source.Color, 9);
}

TEST_F(SettingsLoad, TheVendorNameIsReadOnlyWithinItsField) {
  const std::string name35(35, 'N');
  const std::string name36(36, 'N');
  // A key named by the first 35 characters exists and holds a value.
  const std::string key35 = client::SettingsKeyFor(name35);
  ASSERT_TRUE(win16::RegistryCreateKey(key35));
  ASSERT_TRUE(win16::RegistrySetValue(key35, "VFW.Contrast", REG_SZ, Text("7")));

  SetVendorKeyName(name35);
  LoadSettings();
  EXPECT_EQ(DriverState.Source.Contrast, 7) << "35 characters and the NUL fill the field";

  // 36 characters leave no room for the NUL (and the settings after the field hold no NUL either).
  SetVendorKeyName(name36);
  ScribbleSettings();
  orvcap_test::TraceCapture trace;
  LoadSettings();
  EXPECT_EQ(Current(), kDefaults);
  EXPECT_TRUE(trace.Lines().empty()) << "no key is opened for a name without its NUL";
  DWORD untouched = 0xABCD;
  EXPECT_EQ(ReadSetting("VFW.Contrast", &untouched), 0);
  EXPECT_EQ(untouched, 0xABCDu);
  EXPECT_EQ(WriteSetting("VFW.Contrast", 1), 0);
  EXPECT_EQ(win16::RegistryGetValue(key35, "VFW.Contrast")->data, Text("7"));
}

TEST_F(SettingsLoad, ReadSettingSaysWhatHappened) {
  DWORD value = 0xABCD;
  EXPECT_EQ(ReadSetting("VFW.Color", &value), 0);
  EXPECT_EQ(value, 0xABCDu) << "the key did not open: the output is untouched";
  CreateKey();
  EXPECT_EQ(ReadSetting("VFW.Color", &value), 0);
  EXPECT_EQ(value, 0u) << "the key opened but the value is missing";
  PutText("VFW.Color", "0000000001");
  value = 0xABCD;
  EXPECT_EQ(ReadSetting("VFW.Color", &value), 0);
  EXPECT_EQ(value, 0u) << "longer than 10 bytes";
  PutText("VFW.Color", "-1");
  EXPECT_EQ(ReadSetting("VFW.Color", &value), 1);
  EXPECT_EQ(value, 0xFFFFFFFFu);

  // Data without a NUL ends with its last byte, whatever the bytes after it held before: a
  // read of nine digits leaves them behind in memory that the next read may reuse.
  PutText("VFW.Color", "999999999");
  ASSERT_TRUE(win16::RegistrySetValue(kKeyPath, "VFW.Brightness", REG_SZ, std::vector<std::uint8_t>{'1', '3'}));
  DWORD nine = 0, thirteen = 0;
  const WORD first = ReadSetting("VFW.Color", &nine);  // nothing else runs in between
  const WORD second = ReadSetting("VFW.Brightness", &thirteen);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(nine, 999999999u);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(thirteen, 13u);
}

}  // namespace
}  // namespace orvcap_test
