// orvcap list: what the card offers as the driver answers it, in text and as JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/platform_scope.h"
#include "support/temp_dir.h"
#include "tool.h"
#include "tool_runner.h"

namespace {

using nlohmann::json;

// Every run a test makes through Tool gets the same registry file, so a setting one run stores is
// what the next one loads. googletest builds the fixture anew for each test, and registry_ lies in
// that object's own folder, so the order of the tests does not matter.
class ListVerbTest : public ::testing::Test {
 protected:
  // Sets only the path; nothing is written here. A test that relies on stored settings runs
  // `setup` first.
  void SetUp() override { registry_ = folder_.Path().string() + "/list_verb.reg"; }
  // out_ and err_ hold the last run alone: List parses the whole of out_, and some checks want
  // text at its very start. Copy what must outlast the next call, as `before` does below.
  int Tool(std::vector<std::string> args) {
    return orvcap_test::RunToolWith(orvcap_test::RegistryAndDriver(registry_), std::move(args), out_, err_);
  }
  // `list ARGS --json`, parsed.
  json List(std::vector<std::string> args) {
    // The verb goes in front of the caller's words, so {"--fault", "no-signal=svideo", "inputs"}
    // runs as `list --fault no-signal=svideo inputs --json`. Board options are therefore given
    // after the verb here.
    args.insert(args.begin(), "list");
    args.push_back("--json");
    // ASSERT_ macros return without a value, so they cannot stand in a function that returns json.
    // After a failed run the parse still goes ahead, and throws if the output is not JSON, which
    // also fails the test.
    EXPECT_EQ(Tool(args), tool::kExitOk) << err_;
    return json::parse(out_);
  }
  // The entry of `section` whose member `key` is `value`.
  static json Entry(const json& section, const std::string& key, const json& value) {
    // The first match wins. Every entry looked at must have the member `key`, since at() throws
    // where it is missing.
    for (const json& entry : section) {
      if (entry.at(key) == value) return entry;
    }
    // The empty object lets the function return, but a caller's at() on it throws, so the test
    // ends there with this message already recorded.
    ADD_FAILURE() << "no entry with " << key << " " << value << " in " << section;
    return json::object();
  }
  orvcap_test::PlatformScope platform_;  // first: made before and undone after every other member
  orvcap_test::TempDir folder_;
  std::string registry_, out_, err_;
};

TEST_F(ListVerbTest, TheModesAreTheDriversSizesWithTheBytesItAnswers) {
  ASSERT_EQ(Tool({"setup"}), tool::kExitOk) << err_;
  json modes = List({"modes"}).at("modes");
  ASSERT_EQ(modes.size(), 18u);
  struct Case {
    int mode, width, height;
    std::uint32_t bytes;
    const char* name;
  };
  // Line 0's image is the driver's smallest (its lower bound), not width x height x 2.
  const Case cases[] = {{0, 40, 30, 4800, ""},
                        {1, 80, 60, 9600, ""},
                        {4, 176, 144, 176 * 144 * 2, "QCIF"},
                        {9, 352, 288, 352 * 288 * 2, "CIF"},
                        {17, 640, 480, 640 * 480 * 2, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Taken by position; the check of "mode" that follows proves that the position in the array is
    // the line number --mode takes.
    json mode = modes.at(c.mode);
    EXPECT_EQ(mode.at("mode"), c.mode);
    EXPECT_EQ(mode.at("width"), c.width);
    EXPECT_EQ(mode.at("height"), c.height);
    EXPECT_EQ(mode.at("image_bytes"), c.bytes);
    EXPECT_EQ(mode.at("name"), c.name);
  }
  // The format is put back: a snapshot after is the size of the driver's mode (default line 4).
  EXPECT_EQ(Tool({"snapshot", "-o", folder_.Path().string() + "/after.bmp", "--fast"}), tool::kExitOk) << err_;
  EXPECT_NE(out_.find("176x144"), std::string::npos) << out_;
}

// Each mode tells the driver's pixels (RGB555, rows bottom-up) and the rates it takes, the most
// it gives being the standard's own; the mode the driver captures at now is marked, in text and
// as JSON, and follows what a capture set.
TEST_F(ListVerbTest, TheModesTellThePixelsAndRatesAndMarkTheCurrentOne) {
  struct Case {
    std::vector<std::string> setUp;  // a capture's options, run before the listing
    int current;
    const char* source;     // the most the driver gives, as JSON gives it
    const char* ratesLine;  // as the text gives it
    const char* currentLine;
  };
  const Case cases[] = {
      {{},
       4,
       "30000/1001",
       "  rates (--rate): 0.1 to 1000 frames/s asked, at most 29.97 (30000/1001) given with NTSC in use\n",
       "*  4   176 x 144    50688 bytes  QCIF\n"},
      {{"--mode", "17", "--input", "svideo", "--standard", "pal"},
       17,
       "25",
       "  rates (--rate): 0.1 to 1000 frames/s asked, at most 25 given with PAL in use\n",
       "* 17   640 x 480   614400 bytes\n"},
  };
  ASSERT_EQ(Tool({"setup"}), tool::kExitOk) << err_;  // the driver keeps its settings
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    std::vector<std::string> capture = {"snapshot", "-o", folder_.Path().string() + "/set.bmp", "--fast"};
    capture.insert(capture.end(), c.setUp.begin(), c.setUp.end());
    ASSERT_EQ(Tool(capture), tool::kExitOk) << err_;
    json modes = List({"modes"}).at("modes");
    ASSERT_EQ(modes.size(), 18u);
    for (const json& mode : modes) {
      SCOPED_TRACE(mode.dump());
      // The right side is itself a comparison, so the flag must be true on the current line and
      // false on the others, not merely present.
      EXPECT_EQ(mode.at("current"), mode.at("mode") == c.current);
      EXPECT_EQ(mode.at("pixel_format"), "RGB555");
      EXPECT_EQ(mode.at("bottom_up"), true);
      // The pairs build a JSON object, compared whole: a further member would fail too. The limits
      // are numbers, but "source" is a string, so that 30000/1001 stays exact.
      EXPECT_EQ(mode.at("rates"), json({{"min", 0.1}, {"max", 1000.0}, {"source", c.source}}));
    }
    ASSERT_EQ(Tool({"list", "modes"}), tool::kExitOk) << err_;
    EXPECT_EQ(out_.rfind("capture modes (--mode LINE, * current): RGB555, rows bottom-up\n", 0), 0u) << out_;
    EXPECT_NE(out_.find(c.ratesLine), std::string::npos) << out_;
    EXPECT_NE(out_.find(c.currentLine), std::string::npos) << out_;
    EXPECT_EQ(std::count(out_.begin(), out_.end(), '*'), 2) << "the heading's and the current mode's\n" << out_;
  }
}

TEST_F(ListVerbTest, EachInputCarriesTheSignalTheDecoderReportsForIt) {
  // The line counts are json, not int, so that a case can expect null where an input has no
  // signal.
  struct Case {
    std::vector<std::string> board;
    bool compositePresent, compositeLocked;
    json compositeLines;
    bool svideoPresent;
    json svideoLines;
  };
  // Present and locked are separate answers: in the third case a PAL source on composite is
  // present with 625 lines but not locked. With no signal, both are false and the lines are null.
  const Case cases[] = {
      {{}, true, true, 525, true, 625},
      {{"--fault", "no-signal=svideo"}, true, true, 525, false, nullptr},
      {{"--source", "composite=bars:pal", "--source", "svideo=pattern:ntsc"}, true, false, 625, true, 525},
      {{"--fault", "no-signal=composite"}, false, false, nullptr, true, 625},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(json(c.board).dump());
    std::vector<std::string> args = c.board;
    args.push_back("inputs");
    json inputs = List(args).at("inputs");
    ASSERT_EQ(inputs.size(), 2u);
    json composite = Entry(inputs, "name", "Composite"), svideo = Entry(inputs, "name", "S-Video");
    // Composite stays the selected input even in the case where it has no signal: the selection
    // does not move to the input that has one.
    EXPECT_EQ(composite.at("selected"), true);
    EXPECT_EQ(svideo.at("selected"), false);
    EXPECT_EQ(composite.at("signal").at("present"), c.compositePresent);
    EXPECT_EQ(composite.at("signal").at("locked"), c.compositeLocked);
    EXPECT_EQ(composite.at("signal").at("lines"), c.compositeLines);
    EXPECT_EQ(svideo.at("signal").at("present"), c.svideoPresent);
    EXPECT_EQ(svideo.at("signal").at("lines"), c.svideoLines);
  }
}

TEST_F(ListVerbTest, ControlsAndOptionsShowTheValuesTheDriverLoadsAndListingChangesNone) {
  ASSERT_EQ(Tool({"setup"}), tool::kExitOk) << err_;
  // The values differ from the defaults where the checks below give one, such as Contrast 200
  // against 108 and BobVideo 1 against off, so a listing that showed defaults would fail. The
  // first pair names the type for the whole list.
  for (auto [name, value] : {std::pair{"Contrast", "200"},
                             {"Color", "3"},
                             {"BobVideo", "1"},
                             {"FilterVideo", "0"},
                             {"InputConnector", "0"},
                             {"AutoDetect", "0"},
                             {"InputStandard", "0"},
                             {"Brightness", "90"},
                             {"ModeIndex", "9"}}) {
    ASSERT_EQ(Tool({"settings", "set", name, value}), tool::kExitOk) << err_;
  }
  ASSERT_EQ(Tool({"settings"}), tool::kExitOk) << err_;
  // Copied before the listing, since the next run replaces out_; the two dumps are then compared
  // as whole texts.
  std::string before = out_;
  json all = List({});
  ASSERT_EQ(Tool({"settings"}), tool::kExitOk) << err_;
  EXPECT_EQ(out_, before) << "list changed the driver's settings";

  json contrast = Entry(all.at("controls"), "name", "Contrast");
  EXPECT_EQ(contrast.at("setting"), "VFW.Contrast");
  EXPECT_EQ(contrast.at("min"), 0);
  EXPECT_EQ(contrast.at("max"), 255);
  EXPECT_EQ(contrast.at("default"), 108);
  EXPECT_EQ(contrast.at("current"), 200);
  EXPECT_EQ(Entry(all.at("controls"), "name", "Color").at("current"), 3);
  EXPECT_EQ(Entry(all.at("controls"), "name", "Brightness").at("current"), 90);
  // Options are looked up by the full setting name, with the VFW. prefix that `settings set` was
  // not given above.
  json bob = Entry(all.at("options"), "setting", "VFW.BobVideo");
  EXPECT_EQ(bob.at("on"), true);
  // The stored 1 turns the option on but must leave the reported default as it was.
  EXPECT_EQ(bob.at("default"), false);
  EXPECT_EQ(Entry(all.at("options"), "setting", "VFW.FilterVideo").at("on"), false);
  // InputConnector 0 shows as S-Video, and InputStandard 0 with AutoDetect 0 as PAL; the other two
  // standards must then be unselected.
  EXPECT_EQ(Entry(all.at("inputs"), "name", "S-Video").at("selected"), true);
  EXPECT_EQ(Entry(all.at("standards"), "name", "PAL").at("selected"), true);
  EXPECT_EQ(Entry(all.at("standards"), "name", "NTSC").at("selected"), false);
  EXPECT_EQ(Entry(all.at("standards"), "name", "Auto Detect").at("selected"), false);

  // The input selected stays S-Video: a snapshot after warns of nothing on a board whose
  // composite input has no signal; and its size is the mode's.
  ASSERT_EQ(Tool({"--fault", "no-signal=composite", "snapshot", "-o", folder_.Path().string() + "/s.bmp"}),
            tool::kExitOk)
      << err_;
  EXPECT_EQ(err_.find("warning"), std::string::npos) << err_;
  EXPECT_NE(out_.find("352x288"), std::string::npos) << out_;
}

TEST_F(ListVerbTest, TextSectionsAndBadSections) {
  // Nothing is stored beforehand, so the text shows defaults: Composite selected and Contrast at
  // 108.
  ASSERT_EQ(Tool({"list"}), tool::kExitOk) << err_;
  for (const char* heading : {"inputs", "standards", "capture modes", "picture controls", "image options"}) {
    EXPECT_NE(out_.find(heading), std::string::npos) << heading << "\n" << out_;
  }
  EXPECT_NE(out_.find("  * Composite     signal, 525 lines (NTSC), locked"), std::string::npos) << out_;
  EXPECT_NE(out_.find("  17   640 x 480   614400 bytes"), std::string::npos) << out_;
  EXPECT_NE(out_.find("Contrast      0..255  default 108  current 108  (VFW.Contrast)"), std::string::npos) << out_;

  ASSERT_EQ(Tool({"list", "controls"}), tool::kExitOk) << err_;
  EXPECT_NE(out_.find("Contrast"), std::string::npos) << out_;
  // A size and an input's name stand for the sections not asked for, which must stay out of the
  // text.
  EXPECT_EQ(out_.find("640 x 480"), std::string::npos) << out_;
  EXPECT_EQ(out_.find("Composite"), std::string::npos) << out_;

  json one = List({"standards"});
  EXPECT_EQ(one.size(), 1u) << one;
  EXPECT_TRUE(one.contains("standards")) << one;

  EXPECT_EQ(Tool({"list", "formats"}), tool::kExitUsage);
  EXPECT_NE(err_.find("list takes inputs, standards, modes, controls or options, not formats"), std::string::npos)
      << err_;
  EXPECT_EQ(Tool({"list", "modes", "inputs"}), tool::kExitUsage);
  // The command line is valid here, so the status is the general error and not the usage error of
  // the two runs above.
  EXPECT_EQ(Tool({"--fault", "no-decoder", "list"}), tool::kExitError) << out_;
}

}  // namespace
