// orvcap dialog source|format --script: the loaded module's dialogs driven headless against the
// emulated board, the state printed, and the settings the driver saves at the close.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "client/settings_table.h"
#include "support/platform_scope.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "tool.h"
#include "tool_runner.h"

namespace {

class DialogVerbTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Run({"setup"}), tool::kExitOk) << err_; }
  int Run(std::vector<std::string> args) {
    return orvcap_test::RunToolWith(orvcap_test::RegistryAndDriver(dir_.File("registry.reg")), std::move(args), out_,
                                    err_);
  }
  int RunScript(const std::string& dialog, const std::string& script, std::vector<std::string> global = {}) {
    orvcap_test::WriteFile(dir_.File("script.txt"), script);
    global.insert(global.end(), {"dialog", dialog, "--script", dir_.File("script.txt")});
    return Run(global);
  }
  // The nine values as `orvcap settings` shows them, stored or not.
  std::vector<std::string> AllSettings() {
    std::vector<std::string> values;
    for (const client::SettingInfo& s : client::Settings()) values.push_back(Setting(client::ValueName(s)));
    return values;
  }
  bool Printed(const std::string& text) const { return out_.find(text) != std::string::npos; }
  std::string Setting(const std::string& name) {
    EXPECT_EQ(Run({"settings"}), tool::kExitOk) << err_;
    std::size_t at = out_.find(name);
    if (at == std::string::npos) return {};
    std::istringstream row(out_.substr(at + name.size()));
    std::string value;
    row >> value;
    return value;
  }

  orvcap_test::PlatformScope platform_;  // first: made before and undone after every other member
  orvcap_test::TempDir dir_;
  std::string out_, err_;
};

TEST_F(DialogVerbTest, TheSourceDialogChangesTheBoardAndTheSettingsAreSaved) {
  std::string trace = dir_.File("trace.jsonl");
  ASSERT_EQ(RunScript("source",
                      "click S-Video\n"
                      "scroll 1006 thumbtrack 200\n"
                      "wait 2500   # the detection on the S-Video input\n"
                      "click OK\n",
                      {"--trace", trace}),
            tool::kExitOk)
      << err_;
  EXPECT_TRUE(Printed("dialog \"Video Source Settings\": ended with 1")) << out_;
  EXPECT_TRUE(Printed("1005  radio button \"S-Video\": checked")) << out_;
  EXPECT_TRUE(Printed("1006  scroll bar: range 0..255, position 200")) << out_;
  EXPECT_TRUE(Printed("1010  check box \"Auto Detect\": checked")) << out_;
  // The board's S-Video input carries a PAL picture: the detection found it.
  EXPECT_TRUE(Printed("1000  radio button \"PAL\": checked, disabled")) << out_;
  std::string calls = orvcap_test::ReadFile(trace);
  EXPECT_NE(calls.find("\"call\":\"DialogBox\""), std::string::npos);
  EXPECT_NE(calls.find("\"call\":\"SetTimer\""), std::string::npos);
  EXPECT_EQ(Setting("VFW.InputConnector"), "0");
  EXPECT_EQ(Setting("VFW.Contrast"), "200");
  EXPECT_EQ(Setting("VFW.InputStandard"), "0");
}

// What `orvcap settings` says the driver loads from hand-edited data is what the driver loads: a
// dialog given up with Cancel leaves the loaded values, and the close saves them in the driver's
// own form, which the tool then shows as stored.
TEST_F(DialogVerbTest, SettingsShowWhatTheDriverLoadsFromAnyStoredData) {
  struct Case {
    const char* name;
    const char* data;  // as the REGEDIT4 file holds it
    unsigned loaded;
  };
  const Case cases[] = {
      {"VFW.InputStandard", "\"  +0\"", 0},                           // blanks and a sign
      {"VFW.InputConnector", "\"1 2\"", 1},                           // the digits end at the blank
      {"VFW.Contrast", "\"000000255\"", 255},                         // nine digits and the NUL: 10 bytes
      {"VFW.Brightness", "\"0000000255\"", 127},                      // 11 bytes: not read
      {"VFW.Color", "\"12abc\"", 12},                                 // the digits end at a letter
      {"VFW.AutoDetect", "hex(1):34,32,39,34,39,36,37,32,39,36", 0},  // 4294967296 wraps to 0
      {"VFW.ModeIndex", "\"-17\"", 4},                                // refused: the default
      {"VFW.FilterVideo", "hex:", 0},                                 // no bytes, no digits: 0
      {"VFW.BobVideo", "hex(1):31,00,32", 1},                         // the text ends at the NUL
  };
  {
    std::ofstream f(dir_.File("registry.reg"), std::ios::app);
    for (const Case& c : cases) f << '"' << c.name << "\"=" << c.data << "\r\n";
  }
  ASSERT_EQ(Run({"settings", "--json"}), tool::kExitOk) << err_;
  const nlohmann::json shown = nlohmann::json::parse(out_).at("settings");
  ASSERT_EQ(shown.size(), std::size(cases)) << shown;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(shown.at(i).at("name"), cases[i].name);
    EXPECT_EQ(shown.at(i).at("value"), cases[i].loaded) << cases[i].name << " = " << cases[i].data;
  }

  ASSERT_EQ(RunScript("source", "click Cancel\n"), tool::kExitOk) << err_;
  ASSERT_EQ(Run({"settings", "--json"}), tool::kExitOk) << err_;
  const nlohmann::json saved = nlohmann::json::parse(out_).at("settings");
  ASSERT_EQ(saved.size(), std::size(cases)) << saved;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(saved.at(i).at("value"), cases[i].loaded) << cases[i].name << " as the driver saved it";
    EXPECT_EQ(saved.at(i).at("default"), false) << cases[i].name << " is stored after the close";
  }
}

TEST_F(DialogVerbTest, TheFormatDialogSavesItsChoiceOrNothingOnCancel) {
  ASSERT_EQ(RunScript("format", "choose 1011 0\nclick Cancel\n"), tool::kExitOk) << err_;
  EXPECT_TRUE(Printed("dialog \"Video Format Settings\": ended with 2")) << out_;
  EXPECT_EQ(Setting("VFW.ModeIndex"), "4");
  ASSERT_EQ(RunScript("format", "choose 1011 9\nclick \"Bob Video\"\nkey enter\n"), tool::kExitOk) << err_;
  EXPECT_TRUE(Printed("> 9  \"352 x 288 CIF\"")) << out_;
  EXPECT_EQ(Setting("VFW.ModeIndex"), "9");
  EXPECT_EQ(Setting("VFW.BobVideo"), "1");
}

TEST_F(DialogVerbTest, AScriptThatEndsEarlyOrCannotBeCarriedOutIsReported) {
  EXPECT_EQ(RunScript("source", "click Composite\n"), tool::kExitOk) << err_;
  EXPECT_TRUE(Printed("dialog \"Video Source Settings\": open")) << out_;
  EXPECT_TRUE(Printed("the script ended with the dialog open")) << out_;
  EXPECT_EQ(RunScript("source", "wait 10\nclick Nowhere\n"), tool::kExitError);
  EXPECT_NE(err_.find(dir_.File("script.txt") + ":2: the dialog has no control \"Nowhere\""), std::string::npos)
      << err_;
  EXPECT_EQ(RunScript("source", "dance\n"), tool::kExitError);
  EXPECT_NE(err_.find(dir_.File("script.txt") + ":1: not understood"), std::string::npos) << err_;
}

TEST_F(DialogVerbTest, ControlsGoByTheirTemplateCaptionAndScrollBarsByTheirLabel) {
  // "Auto Detect" reads "Detecting..." while the detection the S-Video click started runs.
  ASSERT_EQ(RunScript("source",
                      "click S-Video\n"
                      "click \"auto detect\"\n"
                      "scroll Contrast thumbtrack 90\n"
                      "scroll brightness pageup\n"
                      "scroll 1008 thumbtrack 30\n"
                      "click OK\n"),
            tool::kExitOk)
      << err_;
  EXPECT_TRUE(Printed("1010  check box \"Auto Detect\": unchecked")) << out_;
  EXPECT_TRUE(Printed("1006  scroll bar: range 0..255, position 90")) << out_;
  EXPECT_TRUE(Printed("1008  scroll bar: range 0..255, position 30")) << out_;
  EXPECT_EQ(Setting("VFW.Contrast"), "90");
  EXPECT_EQ(Setting("VFW.Color"), "30");
  EXPECT_EQ(Setting("VFW.AutoDetect"), "0");
}

TEST_F(DialogVerbTest, PrintsWhatTheDialogEndedWithAndTheSettingsItChanged) {
  ASSERT_EQ(RunScript("source", "click S-Video\nscroll Contrast thumbtrack 200\nwait 2500\nclick OK\n"), tool::kExitOk)
      << err_;
  EXPECT_TRUE(Printed("ended with: OK\n")) << out_;
  EXPECT_TRUE(Printed("settings changed:\n")) << out_;
  EXPECT_TRUE(Printed("  VFW.InputConnector  1 -> 0\n")) << out_;
  EXPECT_TRUE(Printed("  VFW.Contrast        108 -> 200\n")) << out_;
  EXPECT_TRUE(Printed("  VFW.InputStandard   1 -> 0\n")) << "the detection found PAL\n" << out_;
  EXPECT_FALSE(Printed("VFW.Brightness")) << "unchanged settings are not listed\n" << out_;
  // A second run from the settings the first one left.
  ASSERT_EQ(RunScript("format", "choose 1011 9\nkey esc\n"), tool::kExitOk) << err_;
  EXPECT_TRUE(Printed("ended with: Cancel\nsettings changed: none\n")) << out_;
  ASSERT_EQ(RunScript("format", "choose 1011 9\nkey enter\n"), tool::kExitOk) << err_;
  EXPECT_TRUE(Printed("ended with: OK\nsettings changed:\n  VFW.ModeIndex       4 -> 9\n")) << out_;
}

TEST_F(DialogVerbTest, AScriptFailingAtALineLeavesTheDialogAsCancelWould) {
  struct Case {
    const char* dialog;
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"source", "click S-Video\nscroll Contrast thumbtrack 200\nclick Default\nclick Nowhere\nclick OK\n",
       ":4: the dialog has no control \"Nowhere\""},
      {"source", "click NTSC\nclick \"Auto Detect\"\nscroll OK lineup\n", ":3: \"OK\" is not a scroll bar"},
      {"format", "choose 1011 9\nclick \"Bob Video\"\n\nchoose 1011 40\nkey enter\n", ":4: \"1011\" has no line 40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::vector<std::string> before = AllSettings();
    EXPECT_EQ(RunScript(c.dialog, c.script), tool::kExitError);
    EXPECT_NE(err_.find(dir_.File("script.txt") + c.error), std::string::npos) << err_;
    EXPECT_TRUE(Printed("ended with: Cancel\nsettings changed: none\n")) << out_;
    EXPECT_EQ(AllSettings(), before) << "nothing the dialog changed is saved";
  }
}

TEST_F(DialogVerbTest, HelpListsTheControlsOfBothDialogsFromTheModule) {
  ASSERT_EQ(Run({"dialog", "--help"}), tool::kExitOk) << err_;
  const char* lines[] = {
      "\n\"Video Source Settings\"\n",
      "  1006   scroll bar           Contrast\n",
      "  1007   scroll bar           Brightness\n",
      "  1008   scroll bar           Color\n",
      "  1010   check box            \"Auto Detect\"\n",
      "  1005   radio button         S-Video\n",
      "  -1     group box            \"Video Connector\"\n",
      "\n\"Video Format Settings\"\n",
      "  1011   list box\n",
      "  1013   check box            \"Bob Video\"\n",
      "  1      default push button  OK\n",
  };
  for (const char* line : lines) EXPECT_TRUE(Printed(line)) << line << "\n" << out_;
  // The labels name their scroll bars and are not listed on their own.
  EXPECT_FALSE(Printed("static text")) << out_;
  // Another module's templates are what is listed: a file that is no module says so.
  orvcap_test::WriteFile(dir_.File("not-a-module.drv"), "text");
  ASSERT_EQ(Run({"--driver", dir_.File("not-a-module.drv"), "dialog", "--help"}), tool::kExitOk) << err_;
  EXPECT_TRUE(Printed("which cannot be read")) << out_;
}

TEST_F(DialogVerbTest, ArgumentsAreChecked) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"dialog"}, "dialog needs source or format"},
      {{"dialog", "other"}, "dialog needs source or format"},
      {{"dialog", "source", "--window"}, "--window goes with --script"},
      {{"dialog", "source", "--script"}, "--script needs a file name"},
      {{"dialog", "format", "--bogus"}, "unknown option --bogus"},
      {{"dialog", "source", "--script", "x", "--screenshot", "y.png"}, "--screenshot needs a window"},
  };
  for (const auto& [args, message] : cases) {
    EXPECT_EQ(Run(args), tool::kExitUsage);
    EXPECT_NE(err_.find(message), std::string::npos) << err_;
  }
  EXPECT_EQ(Run({"dialog", "source", "--script", dir_.File("missing.txt")}), tool::kExitError);
  EXPECT_NE(err_.find("cannot read the script"), std::string::npos) << err_;
}

// The real tool's whole standard error: one line, nothing that a library writes of its own. An X
// display that no server answers is named (no Xvfb is ever started on :97 by these tests). Under
// LeakSanitizer the block the desktop's D-Bus library leaves at exit is that library's, not the
// tool's.
TEST_F(DialogVerbTest, WithoutADisplayTheWindowedVerbsSaySoInOneLine) {
  orvcap_test::WriteFile(dir_.File("lsan.supp"), "leak:libdbus-1.so\n");
  const std::string leakOptions = "suppressions=" + dir_.File("lsan.supp") + ":print_suppressions=0";
  struct Case {
    orvcap_test::ScopedEnv::Values env;
    std::string line;
  };
  const Case cases[] = {
      {{{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}},
       "orvcap: no display to show windows on (DISPLAY and WAYLAND_DISPLAY are not set); headless runs go through "
       "--script\n"},
      {{{"DISPLAY", ":97"}, {"WAYLAND_DISPLAY", nullptr}, {"XDG_RUNTIME_DIR", nullptr}},
       "orvcap: cannot open display :97; headless runs go through --script\n"},
  };
  const std::vector<std::string> verbs[] = {{"dialog", "source"}, {"preview", "--frames", "1"}};
  for (const Case& c : cases) {
    for (const std::vector<std::string>& verb : verbs) {
      orvcap_test::ScopedEnv::Values env = c.env;
      env.emplace_back("SDL_VIDEODRIVER", nullptr);
      env.emplace_back("LSAN_OPTIONS", leakOptions.c_str());
      orvcap_test::ScopedEnv scoped(env);
      EXPECT_EQ(orvcap_test::RunToolProcessWith(dir_.Path().string(),
                                                orvcap_test::RegistryAndDriver(dir_.File("registry.reg")), verb, {},
                                                std::chrono::seconds(60), out_, err_),
                tool::kExitError)
          << verb[0] << ": " << err_;
      EXPECT_EQ(err_, c.line) << verb[0];
    }
  }
}

}  // namespace
