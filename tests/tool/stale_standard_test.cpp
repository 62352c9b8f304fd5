// A stored standard that the input does not carry, at the start of a run of the built tool: with
// Auto Detect on, the run detects the standard as the driver's Video Source dialog does and says
// so; without it, the run warns and names the option that detects it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tool.h"
#include "tool_runner.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kRunTimeout = 120s;

const std::string kDetected =
    "orvcap: the composite input carries NTSC, not the stored PAL: detected and switched (Auto Detect is on)\n";
const std::string kNoLock =
    "orvcap: warning: the decoder does not lock to the signal on the composite input (is the standard right? "
    "--standard auto detects it)\n";
const std::string kSavedNtsc =
    "orvcap: saved as the driver's settings: Standard PAL -> NTSC; orvcap settings reset restores the defaults\n";

class StaleStandard : public ::testing::Test {
 protected:
  int Tool(std::vector<std::string> args) {
    return orvcap_test::RunToolProcessWith(dir_.Path().string(), orvcap_test::RegistryAndDriver(dir_.File("stale.reg")),
                                           std::move(args), {}, kRunTimeout, out_, err_);
  }
  // The store with the settings given, each as `settings set` stores it.
  void Store(const std::vector<std::pair<std::string, std::string>>& settings) {
    ASSERT_EQ(Tool({"settings", "reset"}), tool::kExitOk) << err_;
    for (const auto& [name, value] : settings) ASSERT_EQ(Tool({"settings", "set", name, value}), tool::kExitOk) << err_;
  }
  std::string Standard() {
    EXPECT_EQ(Tool({"settings", "--json"}), tool::kExitOk) << err_;
    const nlohmann::json shown = nlohmann::json::parse(out_);
    for (const auto& s : shown.at("settings")) {
      if (s.at("name") == "VFW.InputStandard") return s.at("value") == 0 ? "PAL" : "NTSC";
    }
    return "";
  }
  orvcap_test::TempDir dir_;
  std::string out_, err_;
};

TEST_F(StaleStandard, AutoDetectOnDetectsAStaleStandardAtTheStartElseTheWarningNamesTheOption) {
  ASSERT_EQ(Tool({"setup"}), tool::kExitOk) << err_;
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> stored;
    std::vector<std::string> options;
    std::string err;       // what the run says on stderr
    const char* standard;  // the stored standard after
  };
  const Case cases[] = {
      {"PAL stored, Auto Detect on", {{"InputStandard", "0"}, {"AutoDetect", "1"}}, {}, kDetected + kSavedNtsc, "NTSC"},
      {"the same, kept to the run",
       {{"InputStandard", "0"}, {"AutoDetect", "1"}},
       {"--keep-settings"},
       kDetected,
       "PAL"},
      {"PAL stored, Auto Detect off", {{"InputStandard", "0"}, {"AutoDetect", "0"}}, {}, kNoLock, "PAL"},
      {"PAL asked for", {{"AutoDetect", "1"}}, {"--standard", "pal", "--keep-settings"}, kNoLock, "NTSC"},
      {"the stored standard on the wire", {{"InputStandard", "1"}, {"AutoDetect", "1"}}, {}, "", "NTSC"},
  };
  for (const Case& c : cases) {
    for (const char* verb : {"capture", "snapshot"}) {
      SCOPED_TRACE(std::string(c.what) + ": " + verb);
      ASSERT_NO_FATAL_FAILURE(Store(c.stored));
      std::vector<std::string> run = {verb, "--fast"};
      if (std::string(verb) == "capture") {
        run.insert(run.end(), {"-o", dir_.File("stale.avi"), "--rate", "30", "--frames", "30", "--json"});
      } else {
        run.insert(run.end(), {"-o", dir_.File("stale.bmp")});
      }
      run.insert(run.end(), c.options.begin(), c.options.end());
      ASSERT_EQ(Tool(run), tool::kExitOk) << err_;
      EXPECT_EQ(err_, c.err);
      if (std::string(verb) == "capture") {
        // The stream runs at the standard the input carries: NTSC's frames at 30 a second, not
        // PAL's 25 (on the virtual clock, so that the count is the same every run).
        const bool locked = c.err.find("warning") == std::string::npos;
        const nlohmann::json summary = nlohmann::json::parse(out_);
        EXPECT_EQ(summary.at("frames_skipped"), 0) << out_;
        if (locked) {
          EXPECT_GT(summary.at("effective_rate").get<double>(), 29.0) << out_;
        }
      }
      EXPECT_EQ(Standard(), c.standard);
    }
  }
}

}  // namespace
