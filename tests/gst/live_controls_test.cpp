// orvcapsrc's picture controls while it plays: its colour balance channels and its brightness,
// contrast, color, input and standard properties reach the driver's Video Source dialog in
// PLAYING, the next frames show the change as the tool's snapshot with that setting shows it, and
// the driver keeps the value as its setting once the pipeline ends.
#include <gst/video/colorbalance.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "gst/gst_fixture.h"
#include "support/shell.h"
#include "tool.h"

namespace orvcap_test {
namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr std::size_t kRowBytes = 2 * kWidth;
// The colour bars fill the picture's top three quarters; the moving element and the text lie
// below them, and differ from frame to frame.
constexpr int kBarRows = kHeight * 3 / 5;
// The frames that may still come from before a change: those the driver filled already (the
// element's four buffers), the one the appsink holds, the one on its way to it, and one more.
constexpr int kFramesBeforeTheChange = 7;

// The colour bars of a frame of kWidth x kHeight RGB15 pixels, top row first.
std::string BarsOf(const std::string& pixels) { return pixels.substr(0, kRowBytes * kBarRows); }

// How a test changes a control.
enum class Via { ColorBalance, Property };

struct LiveCase {
  const char* name;
  Via via;
  const char* control;  // the colour balance channel's label, or the property's name
  const char* value;    // as gst-launch-1.0 takes it
  const char* option;   // the tool's option of the same setting
  const char* setting;  // as the tool's settings show it
  int stored;
  bool live = false;  // in real time, or on the virtual clock (fast)
  // The board's source words, as the source property and --source take them; the standard the
  // element starts with, which the picture rolls at when it is not the signal's.
  const char* source = "composite=bars:ntsc";
  const char* startStandard = nullptr;
  friend void PrintTo(const LiveCase& c, std::ostream* os) { *os << c.name; }
};

constexpr Via kBalance = Via::ColorBalance, kProperty = Via::Property;
const LiveCase kCases[] = {
    {"BalanceBrightness", kBalance, "BRIGHTNESS", "200", "--brightness", "VFW.Brightness", 200},
    {"BalanceContrast", kBalance, "CONTRAST", "40", "--contrast", "VFW.Contrast", 40},
    {"BalanceSaturation", kBalance, "SATURATION", "30", "--color", "VFW.Color", 30},
    {"BalanceBrightnessLive", kBalance, "BRIGHTNESS", "60", "--brightness", "VFW.Brightness", 60, true},
    {"PropertyBrightness", kProperty, "brightness", "220", "--brightness", "VFW.Brightness", 220},
    {"PropertyContrast", kProperty, "contrast", "180", "--contrast", "VFW.Contrast", 180},
    {"PropertyColorLive", kProperty, "color", "250", "--color", "VFW.Color", 250, true},
    {"PropertyInput", kProperty, "input", "svideo", "--input", "VFW.InputConnector", 0},
    // A PAL signal decoded as NTSC rolls until the standard is set to PAL.
    {"PropertyStandard", kProperty, "standard", "pal", "--standard", "VFW.InputStandard", 0, false,
     "composite=bars:pal", "ntsc"},
};

GstColorBalanceChannel* ChannelOf(GstColorBalance* balance, const std::string& label) {
  for (const GList* l = gst_color_balance_list_channels(balance); l != nullptr; l = l->next) {
    auto* channel = static_cast<GstColorBalanceChannel*>(l->data);
    if (label == channel->label) return channel;
  }
  return nullptr;
}

// A pipeline with an element named "src" and an appsink named "sink", set to PLAYING by Start and
// taken down to NULL when it goes, a test's failure included.
struct Playing {
  explicit Playing(const std::string& description) {
    std::string error;
    pipeline = ParsePipeline(description, error);
    EXPECT_NE(pipeline, nullptr) << error;
    if (pipeline == nullptr) return;
    src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  }
  ~Playing() {
    if (pipeline == nullptr) return;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    if (sink != nullptr) gst_object_unref(sink);
    gst_object_unref(src);
    gst_object_unref(pipeline);
  }
  Playing(const Playing&) = delete;
  Playing& operator=(const Playing&) = delete;
  void Start() {
    ASSERT_NE(pipeline, nullptr);
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  }

  GstElement* pipeline = nullptr;
  GstElement* src = nullptr;
  GstElement* sink = nullptr;
};

class LiveControlTest : public GstSourceTest, public ::testing::WithParamInterface<LiveCase> {
 protected:
  void SetUp() override {
    GstSourceTest::SetUp();
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed to read the tool's snapshots";
    ASSERT_EQ(RunTool({"--registry", Registry(), "setup"}), tool::kExitOk);
  }

  int RunTool(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::ostringstream text, err;
    const int status = tool::RunTool(args, text, err);
    EXPECT_EQ(status, tool::kExitOk) << err.str();
    if (out != nullptr) *out = text.str();
    return status;
  }

  // The tool's snapshot of the colour bars with `options`, from a registry store of its own.
  std::string SnapshotBars(const std::string& name, const std::string& source,
                           const std::vector<std::string>& options) {
    const std::string registry = dir_.File(name + ".reg"), bmp = dir_.File(name + ".bmp");
    EXPECT_EQ(RunTool({"--registry", registry, "setup"}), tool::kExitOk);
    const std::string driver = std::string(ORVCAP_BIN_DIR) + "/orvcap.drv";
    std::vector<std::string> args{"--registry", registry, "--driver", driver,   "--source", source,
                                  "snapshot",   "-o",     bmp,        "--fast", "--size",   "320x240"};
    args.insert(args.end(), options.begin(), options.end());
    EXPECT_EQ(RunTool(args), tool::kExitOk);
    const std::string pixels = Shell("ffmpeg -v error -i '" + bmp + "' -f rawvideo -pix_fmt rgb555le -");
    EXPECT_EQ(pixels.size(), kRowBytes * kHeight) << name;
    return BarsOf(pixels);
  }

  // The value the driver loads for `setting` from the test's registry store.
  int StoredSetting(const std::string& setting) {
    std::string out;
    EXPECT_EQ(RunTool({"--registry", Registry(), "settings", "--json"}, &out), tool::kExitOk);
    const nlohmann::json shown = nlohmann::json::parse(out, nullptr, false);
    if (shown.is_object()) {
      for (const nlohmann::json& s : shown["settings"]) {
        if (s.value("name", "") == setting) return s.value("value", -1);
      }
    }
    ADD_FAILURE() << "no setting " << setting << " in " << out;
    return -1;
  }
};

void ShowsTheChange(const LiveCase& c, const std::optional<std::string>& before, const std::string& after,
                    GstElement* src, GstElement* sink);

TEST_P(LiveControlTest, TheNextFramesShowTheChangeAndTheDriverKeepsIt) {
  const LiveCase& c = GetParam();
  std::vector<std::string> start;
  std::string properties = std::string(c.live ? "" : "fast=true ") + "source=" + c.source;
  if (c.startStandard != nullptr) {
    start = {"--standard", c.startStandard};
    properties += std::string(" standard=") + c.startStandard;
  }
  // A rolling picture is no one frame: nothing to compare the frames before the change with.
  const std::optional<std::string> before =
      c.startStandard == nullptr ? std::optional(SnapshotBars("before", c.source, start)) : std::nullopt;
  const std::string after = SnapshotBars("after", c.source, {c.option, c.value});
  ASSERT_NE(before, after) << "the change does not show in the bars";

  {
    Playing pipeline(Source(properties) + " ! video/x-raw,format=RGB15,width=320,height=240," +
                     "framerate=15/1 ! appsink name=sink max-buffers=1 sync=false");
    ASSERT_NO_FATAL_FAILURE(pipeline.Start());
    ShowsTheChange(c, before, after, pipeline.src, pipeline.sink);
  }
  // The pipeline has ended: the driver has closed and saved its settings.
  EXPECT_EQ(StoredSetting(c.setting), c.stored);
}

void ShowsTheChange(const LiveCase& c, const std::optional<std::string>& before, const std::string& after,
                    GstElement* src, GstElement* sink) {
  for (int i = 0; i < 2; ++i) {
    std::optional<PulledFrame> frame = PullFrame(sink);
    ASSERT_TRUE(frame.has_value()) << "frame " << i;
    const std::string bars = BarsOf(frame->planes[0]);
    EXPECT_TRUE(before ? bars == *before : bars != after) << "frame " << i << " before the change";
  }

  if (c.via == Via::ColorBalance) {
    ASSERT_TRUE(GST_IS_COLOR_BALANCE(src)) << "orvcapsrc has no colour balance";
    GstColorBalance* balance = GST_COLOR_BALANCE(src);
    GstColorBalanceChannel* channel = ChannelOf(balance, c.control);
    ASSERT_NE(channel, nullptr) << c.control;
    gst_color_balance_set_value(balance, channel, std::stoi(c.value));
    EXPECT_EQ(gst_color_balance_get_value(balance, channel), std::stoi(c.value));
  } else {
    gst_util_set_object_arg(G_OBJECT(src), c.control, c.value);
  }

  int shownAt = -1;
  for (int i = 0; i <= kFramesBeforeTheChange && shownAt < 0; ++i) {
    std::optional<PulledFrame> frame = PullFrame(sink);
    ASSERT_TRUE(frame.has_value()) << "frame " << i << " after the change";
    const std::string bars = BarsOf(frame->planes[0]);
    if (bars == after) {
      shownAt = i;
    } else if (before) {
      EXPECT_TRUE(bars == *before) << "frame " << i << " after the change is neither before nor after it";
    }
  }
  EXPECT_GE(shownAt, 0) << "no frame shows the change";
  for (int i = 0; i < 3; ++i) {
    std::optional<PulledFrame> frame = PullFrame(sink);
    ASSERT_TRUE(frame.has_value());
    EXPECT_TRUE(BarsOf(frame->planes[0]) == after) << "frame " << i << " after the one that showed the change";
  }
}

INSTANTIATE_TEST_SUITE_P(Controls, LiveControlTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

struct ChannelSeen {
  std::string label;
  int min, max, value;
};

std::vector<ChannelSeen> ChannelsOf(GstElement* element) {
  std::vector<ChannelSeen> seen;
  if (!GST_IS_COLOR_BALANCE(element)) return seen;
  GstColorBalance* balance = GST_COLOR_BALANCE(element);
  for (const GList* l = gst_color_balance_list_channels(balance); l != nullptr; l = l->next) {
    auto* channel = static_cast<GstColorBalanceChannel*>(l->data);
    seen.push_back(
        {channel->label, channel->min_value, channel->max_value, gst_color_balance_get_value(balance, channel)});
  }
  return seen;
}

void ExpectChannels(GstElement* element, int brightness, int contrast, int saturation, const std::string& when) {
  std::vector<ChannelSeen> seen = ChannelsOf(element);
  ASSERT_EQ(seen.size(), 3u) << when;
  const ChannelSeen expected[] = {
      {"BRIGHTNESS", 0, 255, brightness}, {"CONTRAST", 0, 255, contrast}, {"SATURATION", 0, 255, saturation}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i].label, expected[i].label) << when;
    EXPECT_EQ(seen[i].min, expected[i].min) << when << " " << seen[i].label;
    EXPECT_EQ(seen[i].max, expected[i].max) << when << " " << seen[i].label;
    EXPECT_EQ(seen[i].value, expected[i].value) << when << " " << seen[i].label;
  }
}

void CountChange(GstColorBalance*, GstColorBalanceChannel* channel, gint value, gpointer data) {
  static_cast<std::vector<std::pair<std::string, int>>*>(data)->emplace_back(channel->label, value);
}

TEST_F(GstSourceTest, TheColorBalanceChannelsHoldTheDriversRangesAndValues) {
  std::ostringstream out, err;
  ASSERT_EQ(tool::RunTool({"--registry", Registry(), "setup"}, out, err), tool::kExitOk) << err.str();
  // A store whose settings are not the driver's defaults.
  for (const auto& [name, value] : {std::pair{"Brightness", "90"}, {"Contrast", "20"}, {"Color", "210"}}) {
    ASSERT_EQ(tool::RunTool({"--registry", Registry(), "settings", "set", name, value}, out, err), tool::kExitOk)
        << err.str();
  }
  Playing playing(Source("fast=true brightness=150") + " ! fakesink");
  ASSERT_NE(playing.pipeline, nullptr);
  GstElement* pipeline = playing.pipeline;
  GstElement* src = playing.src;
  ASSERT_TRUE(GST_IS_COLOR_BALANCE(src)) << "orvcapsrc has no colour balance";
  // Before the driver runs: a value set as a property, and the driver's defaults for the others.
  ExpectChannels(src, 150, 108, 127, "in NULL");
  ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
  ASSERT_EQ(gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
  // Running: what the driver holds, the property applied over the store's settings.
  ExpectChannels(src, 150, 20, 210, "in PAUSED");

  std::vector<std::pair<std::string, int>> changes;
  g_signal_connect(src, "value-changed", G_CALLBACK(CountChange), &changes);
  GstColorBalance* balance = GST_COLOR_BALANCE(src);
  gst_color_balance_set_value(balance, ChannelOf(balance, "SATURATION"), 77);
  g_object_set(src, "contrast", 33, nullptr);
  ExpectChannels(src, 150, 33, 77, "after the changes");
  EXPECT_EQ(changes, (std::vector<std::pair<std::string, int>>{{"SATURATION", 77}, {"CONTRAST", 33}}));
  int color = 0;
  g_object_get(src, "color", &color, nullptr);
  EXPECT_EQ(color, 77);
  EXPECT_EQ(gst_color_balance_get_balance_type(balance), GST_COLOR_BALANCE_HARDWARE);
}

}  // namespace
}  // namespace orvcap_test
