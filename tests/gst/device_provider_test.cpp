// The device provider through GStreamer's device monitor, in-process and with
// gst-device-monitor-1.0: one Video/Source device for each input of the card, named as the
// driver's Video Source dialog names it (a module whose dialog says otherwise names it otherwise),
// with orvcapsrc's caps; each device's element captures from its input. A probe reads the driver module's file only:
// the registry store stays as it was and a capture running in the process goes on. Without a readable driver module
// there is no card.
#include <sys/stat.h>

#include <gst/app/gstappsink.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "client/driver_tables.h"
#include "gst/gst_fixture.h"
#include "support/scoped_env.h"
#include "support/shell.h"

namespace orvcap_test {
namespace {

constexpr const char* kCard = "Orvanel Koralith";

struct InputCase {
  const char* nick;  // orvcapsrc's `input`
  const char* name;  // the caption of its button in the Video Source dialog
  bool lit;          // whether the board's picture on it (kSourceWords) is lit
};
constexpr InputCase kInputs[] = {{"composite", "Composite", true}, {"svideo", "S-Video", false}};
// Colour bars on the composite input, no picture on the S-Video input: frames tell the two apart.
constexpr const char* kSourceWords = "composite=bars svideo=none";
// An id no control of the Video Source dialog has.
constexpr std::uint16_t kNoControl = 1099;

std::string Property(GstDevice* device, const char* name) {
  GstStructure* properties = gst_device_get_properties(device);
  if (properties == nullptr) return "";
  const char* value = gst_structure_get_string(properties, name);
  std::string text = value != nullptr ? value : "";
  gst_structure_free(properties);
  return text;
}

// The devices of the card that a device monitor of video sources finds, each with a reference.
class CardDevices {
 public:
  CardDevices() {
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    if (gst_device_monitor_start(monitor)) {
      GList* all = gst_device_monitor_get_devices(monitor);
      for (GList* d = all; d != nullptr; d = d->next) {
        auto* device = GST_DEVICE(d->data);
        if (Property(device, "device.api") == "orvcap") {
          devices_.push_back(GST_DEVICE(gst_object_ref(device)));
        }
      }
      g_list_free_full(all, gst_object_unref);
      gst_device_monitor_stop(monitor);
    }
    gst_object_unref(monitor);
  }
  ~CardDevices() {
    for (GstDevice* device : devices_) gst_object_unref(device);
  }
  CardDevices(const CardDevices&) = delete;
  CardDevices& operator=(const CardDevices&) = delete;

  const std::vector<GstDevice*>& All() const { return devices_; }
  // The device of the input `nick`, or nullptr.
  GstDevice* Of(const std::string& nick) const {
    for (GstDevice* device : devices_) {
      if (Property(device, "orvcap.input") == nick) return device;
    }
    return nullptr;
  }

 private:
  std::vector<GstDevice*> devices_;
};

std::string DeviceName(GstDevice* device) {
  gchar* name = gst_device_get_display_name(device);
  std::string text = name != nullptr ? name : "";
  g_free(name);
  return text;
}

std::string DeviceClass(GstDevice* device) {
  gchar* klass = gst_device_get_device_class(device);
  std::string text = klass != nullptr ? klass : "";
  g_free(klass);
  return text;
}

// What an orvcapsrc offers before it starts.
GstCaps* TemplateCaps() {
  GstElement* element = gst_element_factory_make("orvcapsrc", nullptr);
  GstPad* pad = gst_element_get_static_pad(element, "src");
  GstCaps* caps = gst_pad_get_pad_template_caps(pad);
  gst_object_unref(pad);
  gst_object_unref(element);
  return caps;
}

// The nick of the element's `input`, as gst-launch-1.0 takes it.
std::string InputOf(GstElement* element) {
  GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "input");
  if (property == nullptr) return "";
  GValue input = G_VALUE_INIT;
  g_value_init(&input, property->value_type);
  g_object_get_property(G_OBJECT(element), "input", &input);
  gchar* text = gst_value_serialize(&input);
  std::string nick = text != nullptr ? text : "";
  g_free(text);
  g_value_unset(&input);
  return nick;
}

// The mean green level (0 to 31) of an RGB15 frame.
double MeanGreen(GstSample* sample) {
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return -1;
  double sum = 0;
  const std::size_t pixels = map.size / 2;
  for (std::size_t i = 0; i < pixels; ++i) {
    const unsigned word = map.data[2 * i] | (map.data[2 * i + 1] << 8);
    sum += (word >> 5) & 0x1F;
  }
  gst_buffer_unmap(buffer, &map);
  return pixels > 0 ? sum / static_cast<double>(pixels) : -1;
}

struct FileState {
  std::string content;
  ino_t inode = 0;
  timespec modified{};
};

std::optional<FileState> StateOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileState{ReadFile(path), st.st_ino, st.st_mtim};
}

// UTF-16LE, as a dialog template holds its texts.
std::string Utf16(const std::string& ascii) {
  std::string wide;
  for (char c : ascii) wide += {c, '\0'};
  return wide;
}

// The bytes of a dialog item's id, class (the button atom) and text, as the template holds them.
std::string ButtonItem(std::uint16_t id, const std::string& text) {
  return std::string{static_cast<char>(id & 0xFF), static_cast<char>(id >> 8), '\xFF', '\xFF', '\x80', '\0'} +
         Utf16(text);
}

class DeviceProviderTest : public GstSourceTest {
 protected:
  void SetUp() override {
    GstSourceTest::SetUp();
    registryEnv_.emplace(ScopedEnv::Values{{"ORVCAP_REGISTRY", Registry().c_str()}});
  }
  void TearDown() override { registryEnv_.reset(); }

  std::optional<ScopedEnv> registryEnv_;
};

TEST_F(DeviceProviderTest, TheMonitorListsEachInputOfTheCardAsAVideoSource) {
  CardDevices devices;
  ASSERT_EQ(devices.All().size(), std::size(kInputs));
  GstCaps* offered = TemplateCaps();
  for (const InputCase& input : kInputs) {
    SCOPED_TRACE(input.nick);
    GstDevice* device = devices.Of(input.nick);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(DeviceName(device), std::string(kCard) + " (" + input.name + ")");
    EXPECT_EQ(DeviceClass(device), "Video/Source");
    GstCaps* caps = gst_device_get_caps(device);
    ASSERT_NE(caps, nullptr);
    EXPECT_TRUE(gst_caps_is_equal(caps, offered)) << gst_caps_to_string(caps);
    gst_caps_unref(caps);
    EXPECT_EQ(Property(device, "orvcap.card"), kCard);
    EXPECT_EQ(Property(device, "orvcap.input.name"), input.name);
    EXPECT_EQ(Property(device, "orvcap.registry"), Registry());
    // The driver module the element loads: the build's, beside the platform library.
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::equivalent(Property(device, "orvcap.driver"), ORVCAP_BIN_DIR "/orvcap.drv", ec))
        << Property(device, "orvcap.driver");
    EXPECT_NE(Property(device, "orvcap.driver.description").find(kCard), std::string::npos);

    GstElement* element = gst_device_create_element(device, "made");
    ASSERT_NE(element, nullptr);
    GstElementFactory* factory = gst_element_get_factory(element);
    EXPECT_STREQ(GST_OBJECT_NAME(factory), "orvcapsrc");
    EXPECT_STREQ(GST_OBJECT_NAME(element), "made");
    EXPECT_EQ(InputOf(element), input.nick);
    gst_object_unref(element);
  }
  gst_caps_unref(offered);
}

TEST_F(DeviceProviderTest, EachDevicesElementCapturesFromItsInput) {
  CardDevices devices;
  for (const InputCase& input : kInputs) {
    SCOPED_TRACE(input.nick);
    GstDevice* device = devices.Of(input.nick);
    ASSERT_NE(device, nullptr);
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* src = gst_device_create_element(device, "src");
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    ASSERT_NE(src, nullptr);
    ASSERT_NE(sink, nullptr);
    g_object_set(src, "registry", Registry().c_str(), "fast", TRUE, "source", kSourceWords, "num-buffers", 3, nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), src, sink, nullptr);
    ASSERT_TRUE(gst_element_link(src, sink));
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    for (int i = 0; i < 3; ++i) {
      GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 30 * GST_SECOND);
      ASSERT_NE(sample, nullptr) << "frame " << i;
      const double green = MeanGreen(sample);
      if (input.lit) {
        EXPECT_GT(green, 8) << "frame " << i;
      } else {
        EXPECT_LT(green, 1) << "frame " << i;
      }
      gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }
}

TEST_F(DeviceProviderTest, ProbingLeavesTheRegistryStoreAsItIs) {
  // Settings stored as text: a driver that loaded and saved them would write them back in its own
  // form, and every change takes the store's lock file.
  WriteFile(Registry(),
            "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanel\\VFW]\r\n\"VFW.InputConnector\"=\"0\"\r\n"
            "\"VFW.Contrast\"=\"140\"\r\n");
  std::optional<FileState> before = StateOf(Registry());
  ASSERT_TRUE(before);
  {
    CardDevices devices;
    EXPECT_EQ(devices.All().size(), std::size(kInputs));
  }
  std::optional<FileState> after = StateOf(Registry());
  ASSERT_TRUE(after);
  EXPECT_EQ(after->content, before->content);
  EXPECT_EQ(after->inode, before->inode);
  EXPECT_EQ(after->modified.tv_sec, before->modified.tv_sec);
  EXPECT_EQ(after->modified.tv_nsec, before->modified.tv_nsec);
  EXPECT_FALSE(std::filesystem::exists(dir_.File(".registry.reg.lock")));
}

GstPadProbeReturn CountBuffer(GstPad*, GstPadProbeInfo*, gpointer data) {
  ++*static_cast<std::atomic<int>*>(data);
  return GST_PAD_PROBE_OK;
}

TEST_F(DeviceProviderTest, ProbingDuringACaptureInTheProcessLeavesTheCaptureRunning) {
  constexpr int kFrames = 30;
  std::string error;
  GstElement* pipeline = ParsePipeline(Source("num-buffers=" + std::to_string(kFrames)) + " ! fakesink", error);
  ASSERT_NE(pipeline, nullptr) << error;
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  GstPad* pad = gst_element_get_static_pad(src, "src");
  std::atomic<int> pushed{0};
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, CountBuffer, &pushed, nullptr);
  ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  // Live, in real time: the probe comes while the stream runs.
  const GstClockTime end = gst_util_get_timestamp() + 30 * GST_SECOND;
  while (pushed == 0 && gst_util_get_timestamp() < end) g_usleep(10000);
  ASSERT_GT(pushed.load(), 0);
  {
    CardDevices devices;
    EXPECT_EQ(devices.All().size(), std::size(kInputs));
    EXPECT_LT(pushed.load(), kFrames) << "the stream ended before the probe";
  }
  PipelineRun run = RunToEnd(pipeline);
  EXPECT_TRUE(run.eos) << run.error;
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(pushed.load(), kFrames);
  gst_object_unref(pad);
  gst_object_unref(src);
  gst_object_unref(pipeline);
}

// A driver module whose one copy of `from` is replaced with `to`, of the same length, in `path`;
// empty when the module does not hold `from` exactly once.
std::string PatchedModule(const std::string& path, const std::string& from, const std::string& to) {
  std::string bytes = ReadFile(ORVCAP_BIN_DIR "/orvcap.drv");
  const std::size_t at = bytes.find(from);
  if (at == std::string::npos || bytes.find(from, at + 1) != std::string::npos || from.size() != to.size()) return "";
  bytes.replace(at, from.size(), to);
  WriteFile(path, bytes);
  return path;
}

// The inputs are named as the module's own Video Source dialog names them.
TEST_F(DeviceProviderTest, TheInputsAreNamedByTheDriversDialog) {
  const std::string module =
      PatchedModule(dir_.File("renamed.drv"), ButtonItem(IDC_SVIDEO, "S-Video"), ButtonItem(IDC_SVIDEO, "Y/C In!"));
  ASSERT_FALSE(module.empty());
  ScopedEnv driver(ScopedEnv::Values{{"ORVCAP_DRIVER", module.c_str()}});
  CardDevices devices;
  GstDevice* device = devices.Of("svideo");
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(DeviceName(device), std::string(kCard) + " (Y/C In!)");
  EXPECT_EQ(Property(device, "orvcap.input.name"), "Y/C In!");
  ASSERT_NE(devices.Of("composite"), nullptr);
  EXPECT_EQ(Property(devices.Of("composite"), "orvcap.input.name"), "Composite");
}

TEST_F(DeviceProviderTest, WithoutAReadableDriverModuleThereIsNoCard) {
  // A module whose Video Source dialog has no S-Video button (its id changed).
  const std::string noButton =
      PatchedModule(dir_.File("no-button.drv"), ButtonItem(IDC_SVIDEO, "S-Video"), ButtonItem(kNoControl, "S-Video"));
  ASSERT_FALSE(noButton.empty());
  WriteFile(dir_.File("text.drv"), "not a module\n");
  std::filesystem::create_directory(dir_.File("folder.drv"));
  const std::string modules[] = {dir_.File("missing.drv"), dir_.File("text.drv"), dir_.File("folder.drv"),
                                 // a module file without the module information: the companion
                                 std::string(ORVCAP_BIN_DIR) + "/orvcap32.dll", noButton};
  for (const std::string& module : modules) {
    SCOPED_TRACE(module);
    ScopedEnv driver(ScopedEnv::Values{{"ORVCAP_DRIVER", module.c_str()}});
    CardDevices devices;
    EXPECT_TRUE(devices.All().empty());
  }
}

// gst-device-monitor-1.0, from the build's plugin folder: a block for each input with its name,
// class, caps, properties and the pipeline that captures from it.
TEST_F(DeviceProviderTest, GstDeviceMonitorListsEachInputWithItsPipeline) {
  if (ORVCAP_SANITIZED) GTEST_SKIP() << "gst-device-monitor-1.0 is not built with the sanitizers the plugin needs";
  if (!HaveProgram("gst-device-monitor-1.0")) GTEST_SKIP() << "gst-device-monitor-1.0 is needed";
  const std::string out = Shell("ORVCAP_REGISTRY='" + Registry() + "' gst-device-monitor-1.0 Video/Source 2>&1");
  std::vector<std::string> blocks;
  for (std::size_t at = out.find("Device found:"); at != std::string::npos;) {
    std::size_t next = out.find("Device found:", at + 1);
    std::string block = out.substr(at, next == std::string::npos ? std::string::npos : next - at);
    if (block.find("device.api = orvcap") != std::string::npos) blocks.push_back(block);
    at = next;
  }
  ASSERT_EQ(blocks.size(), std::size(kInputs)) << out;
  for (const InputCase& input : kInputs) {
    SCOPED_TRACE(input.nick);
    const std::string launch = std::string("gst-launch-1.0 orvcapsrc input=") + input.nick + " ! ...";
    const std::string* block = nullptr;
    for (const std::string& b : blocks) {
      if (b.find(launch) != std::string::npos) block = &b;
    }
    ASSERT_NE(block, nullptr) << out;
    EXPECT_NE(block->find(std::string("name  : ") + kCard + " (" + input.name + ")"), std::string::npos) << *block;
    EXPECT_NE(block->find("class : Video/Source"), std::string::npos) << *block;
    EXPECT_NE(block->find("caps  : video/x-raw, format=RGB15"), std::string::npos) << *block;
    EXPECT_NE(block->find("width=[ 1, 4094 ], height=[ 1, 4096 ]"), std::string::npos) << *block;
    EXPECT_NE(block->find("orvcap.registry = " + Registry()), std::string::npos) << *block;
  }
}

}  // namespace
}  // namespace orvcap_test
