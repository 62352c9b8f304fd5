// SaveSettings: the writes it makes and their order, and what a later load makes of them.
#include <filesystem>

#include "settings/setting_storage.h"
#include "settings/settings.h"
#include "settings_fixture.h"
#include "support/temp_dir.h"
#include "support/trace_capture.h"
#include "win16/registry/registry.h"

namespace orvcap_test {
namespace {

using orvcap_test::TraceCapture;
using orvcap_test::TraceField;

// Puts known settings into DriverState, calls SaveSettings and checks the outcome in the call
// trace, the stored bytes or a later LoadSettings. Tests that load again first scribble over
// DriverState, so that only values from the registry can satisfy them. The key must be created
// beforehand, since saving does not create it. SaveSettings answers 1 even when nothing could be
// written, so failures are looked for in the trace or in the answer of WriteSetting.
void SetSettings(INT16 standard, INT16 connector, BYTE contrast, BYTE brightness, BYTE color, INT16 autoDetect,
                 LONG mode, INT16 filter, INT16 bob) {
  // The braces fill members by position, and here the connector comes before the standard, unlike
  // in the parameter list. Both are INT16, so the compiler would not notice a swap.
  DriverState.Source = {connector, standard, contrast, brightness, color, autoDetect};
  DriverState.Format = {filter, bob, mode};
}

// Builds the trace's form of a stored value: each byte as two hex digits, padded with zero bytes
// to kSettingDataSize. "17" gives 3137 followed by eight pairs of 00.
std::string Hex(std::string_view digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < kSettingDataSize; ++i) {
    // The unsigned type keeps b >> 4 within 0 to 15 for bytes above 127 too, so the index stays
    // inside kDigits.
    auto b = static_cast<unsigned char>(i < digits.size() ? digits[i] : 0);
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

using SettingsSave = SettingsTest;

TEST_F(SettingsSave, NineWritesOfTenBytesInTheirOrder) {
  CreateKey();
  SetSettings(0, 1, 5, 127, 255, 1, 17, 1, 0);
  TraceCapture trace;
  EXPECT_EQ(SaveSettings(), 1);

  struct Write {
    const char* name;
    const char* digits;
  };
  // BobVideo is written before FilterVideo, while loading reads them the other way round. The two
  // hold different digits here, so a mix-up of their values would show.
  const Write expected[] = {
      {"VFW.InputStandard", "0"}, {"VFW.InputConnector", "1"}, {"VFW.Contrast", "5"},
      {"VFW.Brightness", "127"},  {"VFW.Color", "255"},        {"VFW.AutoDetect", "1"},
      {"VFW.ModeIndex", "17"},    {"VFW.BobVideo", "0"},       {"VFW.FilterVideo", "1"},
  };
  const auto& lines = trace.Lines();
  ASSERT_EQ(lines.size(), 3 * std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    // Each write opens the key itself and closes it again.
    EXPECT_EQ(TraceField(lines[3 * i], "call"), "RegOpenKey");
    // The trace doubles each backslash, and the C++ literal doubles it once more.
    EXPECT_EQ(TraceField(lines[3 * i], "subKey"), "SOFTWARE\\\\Orvanel Koralith\\\\VFW");
    const std::string& set = lines[3 * i + 1];
    EXPECT_EQ(TraceField(set, "call"), "RegSetValueEx");
    EXPECT_EQ(TraceField(set, "name"), expected[i].name);
    EXPECT_EQ(TraceField(set, "type"), "1");
    EXPECT_EQ(TraceField(set, "cbData"), "10");
    EXPECT_EQ(TraceField(set, "data"), Hex(expected[i].digits)) << "digits, NUL, zero filler";
    EXPECT_EQ(TraceField(set, "result"), "0");
    EXPECT_EQ(TraceField(lines[3 * i + 2], "call"), "RegCloseKey");
  }
  const std::vector<std::uint8_t> contrast = {'5', 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(win16::RegistryGetValue(kKeyPath, "VFW.Contrast"),
            (win16::RegistryValue{"VFW.Contrast", REG_SZ, contrast}));
}

TEST_F(SettingsSave, SixteenBitSettingsAreWidenedWithTheirSign) {
  CreateKey();
  // The -1 and -2 are widened to 32 bits with their sign and written as unsigned decimals,
  // 4294967295 and 4294967294.
  SetSettings(-1, 1, 200, 0, 0, 0, 3, -2, 0);
  SaveSettings();
  const std::string ten = "4294967295";
  EXPECT_EQ(win16::RegistryGetValue(kKeyPath, "VFW.InputStandard")->data,
            std::vector<std::uint8_t>(ten.begin(), ten.end()))
      << "ten digits fill the ten bytes; no NUL is left";
  ScribbleSettings();
  LoadSettings();
  EXPECT_EQ(DriverState.Source.InputStandard, 1) << "read back as 4294967295, which is not accepted";
  // The stored 4294967294 is out of range, so the default 1 is loaded.
  EXPECT_EQ(DriverState.Format.FilterVideo, 1);
  EXPECT_EQ(DriverState.Source.Contrast, 200);
}

TEST_F(SettingsSave, WithoutTheKeyNothingIsWritten) {
  SetSettings(0, 0, 1, 2, 3, 0, 5, 0, 1);
  TraceCapture trace;
  EXPECT_EQ(SaveSettings(), 1);
  EXPECT_EQ(win16::RegistrySnapshot(), win16::RegistryStore());
  // An open that fails leaves no handle, so neither a write nor a close may follow it.
  for (const std::string& line : trace.Lines()) EXPECT_EQ(TraceField(line, "call"), "RegOpenKey");
  EXPECT_EQ(WriteSetting("VFW.Color", 3), 0);
}

TEST_F(SettingsSave, AFailedWriteIsAnsweredZeroAndTheOthersAreStillTried) {
  orvcap_test::TempDir dir;
  const std::string folder = dir.File("store");
  std::string error;
  ASSERT_TRUE(win16::UseRegistryFile(folder + "/registry.reg", win16::RegistryStart::Load, error)) << error;
  CreateKey();
  // The lock every change takes cannot be had, so the store can still be read but no longer written.
  std::filesystem::remove(folder + "/.registry.reg.lock");
  // A directory cannot be created where a file stands, hence the removal first. CreateKey has to
  // come before both, as it changes the store itself.
  std::filesystem::create_directory(folder + "/.registry.reg.lock");
  SetSettings(0, 1, 5, 127, 255, 1, 17, 1, 0);
  TraceCapture trace;
  // The answer stays 1 although each of the nine writes fails.
  EXPECT_EQ(SaveSettings(), 1);
  std::vector<std::string> failed;
  for (const std::string& line : trace.Lines()) {
    if (TraceField(line, "call") != "RegSetValueEx") continue;
    failed.push_back(TraceField(line, "name"));
    EXPECT_EQ(TraceField(line, "result"), std::to_string(ERROR_CANTWRITE));
  }
  EXPECT_EQ(failed, (std::vector<std::string>{"VFW.InputStandard", "VFW.InputConnector", "VFW.Contrast",
                                              "VFW.Brightness", "VFW.Color", "VFW.AutoDetect", "VFW.ModeIndex",
                                              "VFW.BobVideo", "VFW.FilterVideo"}));
  EXPECT_EQ(WriteSetting("VFW.Color", 3), 0);
}

TEST_F(SettingsSave, WhatIsSavedLoadsBack) {
  // Each case must hold only values that loading accepts, or a default would come back instead.
  // That is why the lowest mode is 1 and not 0.
  struct Case {
    INT16 standard, connector;
    BYTE contrast, brightness, color;
    INT16 autoDetect;
    LONG mode;
    INT16 filter, bob;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0, 1, 0, 0},
      {1, 1, 255, 255, 255, 1, 17, 1, 1},
      {1, 0, 108, 127, 127, 1, 4, 1, 0},
      {0, 1, 9, 10, 99, 0, 10, 0, 1},
  };
  for (const Case& c : cases) {
    // A fresh registry for each case keeps values saved by the previous one from standing in for a
    // write that did not happen.
    win16::UseMemoryRegistry();
    CreateKey();
    SetSettings(c.standard, c.connector, c.contrast, c.brightness, c.color, c.autoDetect, c.mode, c.filter, c.bob);
    const Loaded saved = Current();
    SaveSettings();
    // Without this the saved values would still be in memory, and the comparison would pass even
    // if loading did nothing.
    ScribbleSettings();
    LoadSettings();
    EXPECT_EQ(Current(), saved);
  }
}

TEST_F(SettingsSave, TheFileKeepsTheValuesAndAHandEditCounts) {
  orvcap_test::TempDir dir;
  const std::string file = dir.File("registry.reg");
  std::string error;
  ASSERT_TRUE(win16::UseRegistryFile(file, win16::RegistryStart::Load, error)) << error;
  CreateKey();
  SetSettings(0, 1, 5, 127, 255, 1, 17, 1, 0);
  SaveSettings();
  const win16::RegistryStore saved = win16::RegistrySnapshot();

  // The next run of a program reads the file again.
  ASSERT_TRUE(win16::UseRegistryFile(file, win16::RegistryStart::Load, error)) << error;
  EXPECT_EQ(win16::RegistrySnapshot(), saved) << "every value byte for byte, filler included";

  std::string text = orvcap_test::ReadFile(file);
  // The 1 in hex(1) is the REG_SZ type and 35 is the character 5, followed by nine zero bytes.
  const std::string line = "\"VFW.Contrast\"=hex(1):35,00,00,00,00,00,00,00,00,00";
  const std::size_t at = text.find(line);
  ASSERT_NE(at, std::string::npos) << text;
  // A plain quoted string replaces the padded hex form, so the loaded data no longer has the
  // layout that SaveSettings writes.
  text.replace(at, line.size(), "\"VFW.Contrast\"=\"42\"");
  orvcap_test::WriteFile(file, text);
  ASSERT_TRUE(win16::UseRegistryFile(file, win16::RegistryStart::Load, error)) << error;
  ScribbleSettings();
  LoadSettings();
  EXPECT_EQ(DriverState.Source.Contrast, 42);
  // The other values must survive the edit: 17 is what was saved, while the default would be 4.
  EXPECT_EQ(DriverState.Format.ModeIndex, 17);
}

}  // namespace
}  // namespace orvcap_test
