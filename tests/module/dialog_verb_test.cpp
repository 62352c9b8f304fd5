// orvcap dialog source|format --script: the loaded module's dialogs driven headless against the
// emulated board, the state printed, and the settings the driver saves at the close.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>

#include "support/platform_scope.h"
#include "support/temp_dir.h"
#include "tool.h"

namespace {

// Runs the tool inside the test process, each test with a registry file of its own in a temporary
// folder. `out_` and `err_` hold the output of the latest run only, so what a run printed must be
// checked before the tool is run again.
class DialogVerbTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Run({"setup"}), tool::kExitOk) << err_; }
  int Run(std::vector<std::string> args) {
    // Put in front of whatever the caller passes, because the global options come before the verb.
    args.insert(args.begin(), {"--registry", dir_.File("registry.reg"), "--driver", ORVCAP_BIN_DIR "/orvcap.drv"});
    std::ostringstream o, e;
    int status = tool::RunTool(args, o, e);
    out_ = o.str();
    err_ = e.str();
    return status;
  }
  // `global` is taken by value and extended with the verb, which keeps the caller's options ahead
  // of it: --trace FILE, then dialog source --script FILE. Each call overwrites the script of the
  // one before.
  int RunScript(const std::string& dialog, const std::string& script, std::vector<std::string> global = {}) {
    testing_support::WriteFile(dir_.File("script.txt"), script);
    global.insert(global.end(), {"dialog", dialog, "--script", dir_.File("script.txt")});
    return Run(global);
  }
  bool Printed(const std::string& text) const { return out_.find(text) != std::string::npos; }
  // Runs the tool again, which replaces the output that Printed() searches. The value is the first
  // word after the first place the name occurs, so the name must be complete: "VFW.Input" would
  // stop at VFW.InputConnector and return "Connector". A name that is not listed gives an empty
  // string.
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
  testing_support::TempDir dir_;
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
  // 1 is the result of OK (IDOK); a cancelled dialog ends with 2 (IDCANCEL).
  EXPECT_TRUE(Printed("dialog \"Video Source Settings\": ended with 1")) << out_;
  EXPECT_TRUE(Printed("1005  radio button \"S-Video\": checked")) << out_;
  EXPECT_TRUE(Printed("1006  scroll bar: range 0..255, position 200")) << out_;
  EXPECT_TRUE(Printed("1010  check box \"Auto Detect\": checked")) << out_;
  // The board's S-Video input carries a PAL picture: the detection found it.
  EXPECT_TRUE(Printed("1000  radio button \"PAL\": checked, disabled")) << out_;
  std::string calls = testing_support::ReadFile(trace);
  EXPECT_NE(calls.find("\"call\":\"DialogBox\""), std::string::npos);
  EXPECT_NE(calls.find("\"call\":\"SetTimer\""), std::string::npos);
  // Read by a separate run of the tool from the registry file, so these values show what was
  // saved, not just what the dialog displayed.
  EXPECT_EQ(Setting("VFW.InputConnector"), "0");
  EXPECT_EQ(Setting("VFW.Contrast"), "200");
  EXPECT_EQ(Setting("VFW.InputStandard"), "0");
}

TEST_F(DialogVerbTest, TheFormatDialogSavesItsChoiceOrNothingOnCancel) {
  ASSERT_EQ(RunScript("format", "choose 1011 0\nclick Cancel\n"), tool::kExitOk) << err_;
  EXPECT_TRUE(Printed("dialog \"Video Format Settings\": ended with 2")) << out_;
  // Entry 0 was chosen before the cancel, so a 4 here means the earlier setting was left alone.
  EXPECT_EQ(Setting("VFW.ModeIndex"), "4");
  // No button is clicked at the end: the enter key closes the dialog with its choices accepted,
  // and both settings are saved.
  ASSERT_EQ(RunScript("format", "choose 1011 9\nclick \"Bob Video\"\nkey enter\n"), tool::kExitOk) << err_;
  EXPECT_TRUE(Printed("> 9  \"352 x 288 CIF\"")) << out_;
  EXPECT_EQ(Setting("VFW.ModeIndex"), "9");
  EXPECT_EQ(Setting("VFW.BobVideo"), "1");
}

TEST_F(DialogVerbTest, AScriptThatEndsEarlyOrCannotBeCarriedOutIsReported) {
  // Running out of script lines is no error: the dialog is reported as open and the exit status is
  // still success.
  EXPECT_EQ(RunScript("source", "click Composite\n"), tool::kExitOk) << err_;
  EXPECT_TRUE(Printed("dialog \"Video Source Settings\": open")) << out_;
  EXPECT_TRUE(Printed("the script ended with the dialog open")) << out_;
  // Script lines are counted from 1. A control that does not exist and a word that is no command
  // both end in kExitError, with the line named.
  EXPECT_EQ(RunScript("source", "wait 10\nclick Nowhere\n"), tool::kExitError);
  EXPECT_NE(err_.find("line 2: the dialog has no control \"Nowhere\""), std::string::npos) << err_;
  EXPECT_EQ(RunScript("source", "dance\n"), tool::kExitError);
  EXPECT_NE(err_.find("line 1: not understood"), std::string::npos) << err_;
}

TEST_F(DialogVerbTest, ArgumentsAreChecked) {
  // The script "x" in the last row need not exist: the arguments are refused as a usage error
  // before any script is read.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"dialog"}, "dialog needs source or format"},
      {{"dialog", "other"}, "dialog needs source or format"},
      {{"dialog", "source", "--window"}, "--window goes with --script"},
      {{"dialog", "source", "--script"}, "--script needs a file name"},
      {{"dialog", "format", "--bogus"}, "unknown dialog argument --bogus"},
      {{"dialog", "source", "--script", "x", "--screenshot", "y.png"}, "--screenshot needs a window"},
  };
  for (const auto& [args, message] : cases) {
    EXPECT_EQ(Run(args), tool::kExitUsage);
    EXPECT_NE(err_.find(message), std::string::npos) << err_;
  }
  // Correct arguments with an unreadable file are an error of the run, not of usage, hence the
  // other exit status.
  EXPECT_EQ(Run({"dialog", "source", "--script", dir_.File("missing.txt")}), tool::kExitError);
  EXPECT_NE(err_.find("cannot read the script"), std::string::npos) << err_;
}

// Sets (or, for a null value, removes) environment variables for one scope and puts them back.
class ScopedEnv {
 public:
  using Values = std::vector<std::pair<const char*, const char*>>;
  // Each name may be listed only once. A second entry would save the value just set by the first,
  // and the destructor, going through the list in the same order, would leave that one behind.
  explicit ScopedEnv(const Values& values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      // Copied at once, because the pointer from getenv may not outlive the change made by Set. An
      // unset variable is kept as nullopt, so that it is removed again later instead of becoming
      // an empty string.
      saved_.emplace_back(name, old == nullptr ? std::nullopt : std::optional<std::string>(old));
      Set(name, value);
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) Set(name.c_str(), value ? value->c_str() : nullptr);
  }

 private:
  static void Set(const char* name, const char* value) {
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(DialogVerbTest, WithoutADisplayTheWindowedVerbsSaySoInOneLine) {
  struct Case {
    ScopedEnv::Values env;
    std::string message;
  };
  // The first row names no display at all; the second names one that cannot be reached, so no X
  // server may be serving :97 where the test runs.
  const Case cases[] = {
      {{{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}}, "no display to show windows on"},
      {{{"DISPLAY", ":97"}, {"WAYLAND_DISPLAY", nullptr}, {"XDG_RUNTIME_DIR", nullptr}}, "the display refuses windows"},
  };
  const std::vector<std::string> verbs[] = {{"dialog", "source"}, {"preview", "--frames", "1"}};
  for (const Case& c : cases) {
    for (const std::vector<std::string>& verb : verbs) {
      ScopedEnv::Values env = c.env;
      // Removed in every case, since a video driver chosen in the caller's environment could let
      // SDL open windows without either display.
      env.emplace_back("SDL_VIDEODRIVER", nullptr);
      ScopedEnv scoped(env);
      EXPECT_EQ(Run(verb), tool::kExitError) << verb[0] << ": " << err_;
      // Only the last message of the tool is examined; other text may stand before it on the error
      // stream.
      std::size_t at = err_.rfind("orvcap: ");
      ASSERT_NE(at, std::string::npos) << err_;
      std::string last = err_.substr(at);
      EXPECT_NE(last.find(c.message), std::string::npos) << err_;
      // The first line break must also be the last character, so a message of two lines fails.
      EXPECT_EQ(last.find('\n'), last.size() - 1) << "one line: " << last;
    }
  }
}

}  // namespace
