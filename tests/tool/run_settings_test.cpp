// What a run of the built tool leaves in the registry store: a listing leaves it byte for byte as
// it was; a run whose driver stores other settings says so, and --keep-settings puts the store back
// as it was; `settings set` and `settings reset` tell of a capture in another process whose driver
// will replace what they stored.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/tool_process.h"
#include "tool.h"
#include "tool_runner.h"

namespace {

using namespace std::chrono_literals;
using orvcap_test::ReadFile;
using orvcap_test::TempDir;
using orvcap_test::ToolProcess;
using orvcap_test::WriteFile;

constexpr auto kRunTimeout = 120s;
constexpr auto kStartTimeout = 30s;
const std::string kTool = ORVCAP_BIN_DIR "/orvcap";

const std::string kKeyLines =
    "REGEDIT4\n\n[HKEY_LOCAL_MACHINE]\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanel]\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanel\\VFW]\n";

// The text of a store as the store writes it: each line ended by CR LF, each key by an empty line.
std::string StoreText(const std::string& lines) {
  std::string text;
  for (char c : lines) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return text;
}
// A store holding the settings key with `values`.
std::string KeyWith(const std::string& values) { return StoreText(kKeyLines + values + "\n"); }

// A value as the driver writes it: its digits, a NUL and filler to 10 bytes, as REG_SZ.
std::string Stored(const std::string& name, const std::string& digits) {
  std::string line = "\"" + name + "\"=hex(1):";
  for (std::size_t i = 0; i < 10; ++i) {
    const unsigned byte = i < digits.size() ? static_cast<unsigned char>(digits[i]) : 0;
    static const char kHex[] = "0123456789abcdef";
    line += std::string(i == 0 ? "" : ",") + kHex[byte >> 4] + kHex[byte & 15];
  }
  return line + "\n";
}

class RunSettings : public ::testing::Test {
 protected:
  std::string Registry() const { return dir_.File("run_settings.reg"); }
  // The built tool in a process of its own on the test's store: its exit status.
  int Tool(std::vector<std::string> args) {
    return orvcap_test::RunToolProcessWith(dir_.Path().string(), orvcap_test::RegistryAndDriver(Registry()),
                                           std::move(args), {}, kRunTimeout, out_, err_);
  }
  // Starts a capture in real time that runs until it is stopped, on a terminal that shows its
  // progress, and waits until frames come: its driver is open.
  void StartLongCapture(ToolProcess& capture, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = orvcap_test::RegistryAndDriver(Registry());
    args.insert(args.end(), {"capture", "-o", dir_.File("long.avi"), "--frames", "100000", "--mode", "0"});
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(capture.Start(kTool, args, {.terminal = true}));
    ASSERT_TRUE(capture.WaitUntil([&] { return capture.Output().find("frame ") != std::string::npos; }, kStartTimeout))
        << capture.Output();
  }
  TempDir dir_;
  std::string out_, err_;
};

TEST_F(RunSettings, AListingLeavesTheStoreByteForByteWhateverItHeld) {
  struct Case {
    const char* what;
    std::string store;  // "" : no store file
  };
  const Case cases[] = {
      {"PAL stored with Auto Detect on", KeyWith(Stored("VFW.InputStandard", "0") + Stored("VFW.AutoDetect", "1"))},
      {"no store file", ""},
      {"no settings key", StoreText("REGEDIT4\n\n[HKEY_LOCAL_MACHINE]\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n")},
      {"the key without values", KeyWith("")},
      {"damaged values beside one of another program",
       KeyWith("\"Notes\"=\"kept as it is\"\n\"VFW.Contrast\"=\"abc\"\n\"VFW.ModeIndex\"=dword:00000009\n"
               "\"VFW.Color\"=\"12345678901\"\n" +
               Stored("VFW.AutoDetect", "1") + Stored("VFW.InputConnector", "0"))},
      {"all nine, S-Video and PAL by hand",
       KeyWith(Stored("VFW.InputStandard", "0") + Stored("VFW.InputConnector", "0") + Stored("VFW.Contrast", "200") +
               Stored("VFW.Brightness", "90") + Stored("VFW.Color", "3") + Stored("VFW.AutoDetect", "0") +
               Stored("VFW.ModeIndex", "9") + Stored("VFW.BobVideo", "1") + Stored("VFW.FilterVideo", "0"))},
  };
  for (const Case& c : cases) {
    for (const std::vector<std::string>& list :
         {std::vector<std::string>{"list"}, {"list", "standards"}, {"list", "inputs", "--json"}}) {
      SCOPED_TRACE(std::string(c.what) + ": " + list.back());
      std::filesystem::remove(Registry());
      if (!c.store.empty()) WriteFile(Registry(), c.store);
      ASSERT_EQ(Tool(list), tool::kExitOk) << err_;
      if (c.store.empty()) {
        EXPECT_FALSE(std::filesystem::exists(Registry()));
      } else {
        EXPECT_EQ(ReadFile(Registry()), c.store);
      }
    }
  }
}

TEST_F(RunSettings, ARunThatStoresOtherSettingsSaysSoAndKeepSettingsPutsTheStoreBack) {
  const std::string kSaved =
      "orvcap: saved as the driver's settings: Standard NTSC -> PAL, Auto Detect on -> off, size 176x144 -> "
      "640x480; orvcap settings reset restores the defaults\n";
  struct Case {
    std::vector<std::string> run;
  };
  const Case cases[] = {
      {{"capture", "-o", dir_.File("c.avi"), "--frames", "2", "--fast", "--standard", "pal", "--mode", "17"}},
      {{"snapshot", "-o", dir_.File("s.bmp"), "--standard", "pal", "--mode", "17"}},
  };
  // The composite input carries PAL, which the options set.
  const std::vector<std::string> kPalInput = {"--source", "composite=bars:pal"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run.front());
    std::filesystem::remove(Registry());
    ASSERT_EQ(Tool({"setup"}), tool::kExitOk) << err_;
    const std::string before = ReadFile(Registry());

    std::vector<std::string> run = c.run;
    run.insert(run.end(), kPalInput.begin(), kPalInput.end());
    std::vector<std::string> kept = run;
    kept.push_back("--keep-settings");
    ASSERT_EQ(Tool(kept), tool::kExitOk) << err_;
    EXPECT_NE(out_.find("640x480"), std::string::npos) << "the options apply to the run: " << out_;
    EXPECT_EQ(err_.find("saved as"), std::string::npos) << err_;
    EXPECT_EQ(ReadFile(Registry()), before) << "--keep-settings left the store changed";

    ASSERT_EQ(Tool(run), tool::kExitOk) << err_;
    EXPECT_EQ(err_, kSaved);
    ASSERT_EQ(Tool({"settings"}), tool::kExitOk) << err_;
    EXPECT_NE(out_.find("VFW.ModeIndex         17\n"), std::string::npos) << out_;

    // The same options again change nothing, and the run says nothing of the settings.
    ASSERT_EQ(Tool(run), tool::kExitOk) << err_;
    EXPECT_EQ(err_, "");
  }
}

TEST_F(RunSettings, KeepSettingsPutsBackOnlyWhatItsDriverStored) {
  ASSERT_EQ(Tool({"setup"}), tool::kExitOk) << err_;
  ToolProcess capture(dir_.Path().string());
  ASSERT_NO_FATAL_FAILURE(StartLongCapture(capture, {"--keep-settings", "--contrast", "30"}));
  // A change made while the run goes on is no change of that run's driver: it stays.
  ASSERT_EQ(Tool({"settings", "set", "Brightness", "60"}), tool::kExitOk) << err_;
  EXPECT_EQ(err_, "") << "a run that keeps no settings replaces nothing";
  capture.Type("q");
  ASSERT_EQ(capture.Wait(kRunTimeout), tool::kExitOk) << capture.Output();
  ASSERT_EQ(Tool({"settings", "--json"}), tool::kExitOk) << err_;
  EXPECT_NE(out_.find("{\"default\":false,\"name\":\"VFW.Brightness\",\"value\":60"), std::string::npos) << out_;
  EXPECT_NE(out_.find("\"name\":\"VFW.Contrast\",\"value\":108"), std::string::npos) << out_;
}

TEST_F(RunSettings, SettingsChangedWhileACaptureRunsTellOfTheCaptureThatWillReplaceThem) {
  ASSERT_EQ(Tool({"setup"}), tool::kExitOk) << err_;
  ToolProcess capture(dir_.Path().string());
  ASSERT_NO_FATAL_FAILURE(StartLongCapture(capture));
  const std::string told = "orvcap: a capture (process " + std::to_string(capture.Pid()) +
                           ") is using the card: its driver will store its own settings when it ends, replacing this\n";
  for (const std::vector<std::string>& change :
       {std::vector<std::string>{"settings", "set", "Contrast", "140"}, {"settings", "reset"}}) {
    SCOPED_TRACE(change[1]);
    ASSERT_EQ(Tool(change), tool::kExitOk) << err_;
    EXPECT_EQ(err_, told);
  }
  ASSERT_EQ(Tool({"settings", "set", "Contrast", "140"}), tool::kExitOk) << err_;
  capture.Type("q");
  ASSERT_EQ(capture.Wait(kRunTimeout), tool::kExitOk) << capture.Output();
  // What the note said: the capture's driver stored its own contrast over the one set.
  ASSERT_EQ(Tool({"settings"}), tool::kExitOk) << err_;
  EXPECT_NE(out_.find("VFW.Contrast         108\n"), std::string::npos) << out_;
  // With no capture running, a change is told of nothing and stays.
  ASSERT_EQ(Tool({"settings", "set", "Contrast", "140"}), tool::kExitOk) << err_;
  EXPECT_EQ(err_, "");
}

// The send verb's driver stores its settings at its channels' close too: a change made while a
// script holds the driver is told of that process.
TEST_F(RunSettings, SettingsChangedWhileASendScriptHoldsTheDriverTellOfIt) {
  ASSERT_EQ(Tool({"setup"}), tool::kExitOk) << err_;
  ToolProcess send(dir_.Path().string());
  std::vector<std::string> args = orvcap_test::RegistryAndDriver(Registry());
  args.insert(args.end(), {"send", "--script", "-"});
  ASSERT_TRUE(send.Start(kTool, args, {.terminal = true}));
  send.Type(R"({"open": "VIDEO_EXTERNALIN", "as": "ext"})"
            "\n");
  ASSERT_TRUE(send.WaitUntil([&] { return send.Output().find("\"answer\"") != std::string::npos; }, kStartTimeout))
      << send.Output();
  ASSERT_EQ(Tool({"settings", "set", "Contrast", "140"}), tool::kExitOk) << err_;
  EXPECT_EQ(err_, "orvcap: a capture (process " + std::to_string(send.Pid()) +
                      ") is using the card: its driver will store its own settings when it ends, replacing this\n");
  send.Type("\x04");  // the end of the script
  ASSERT_EQ(send.Wait(kRunTimeout), tool::kExitOk) << send.Output();
  ASSERT_EQ(Tool({"settings", "set", "Contrast", "140"}), tool::kExitOk) << err_;
  EXPECT_EQ(err_, "");
}

}  // namespace
