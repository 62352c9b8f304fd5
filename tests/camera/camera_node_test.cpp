// The camera verb's node against a real PipeWire session: what the graph shows of it, the frames
// consumers get in each format, consumers sharing one stream, the stream stopped while no consumer
// runs, and consumers that fail or die.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <set>
#include <thread>

#include "camera/camera_fixture.h"
#include "support/shell.h"
#include "support/tool_process.h"

namespace orvcap_test {
namespace {

// The processor time (user and system, in clock ticks) the process has taken.
long ProcessorTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command's name, which ends with the last ')'.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

TEST_F(CameraTest, GraphShowsTheCameraNodeWithEveryFormat) {
  StartCamera({"--name", "Bench Camera"});
  const nlohmann::json dump = nlohmann::json::parse(Shell("pw-dump"), nullptr, false);
  ASSERT_TRUE(dump.is_array());
  const nlohmann::json* node = nullptr;
  for (const nlohmann::json& object : dump) {
    if (object.value("type", "") == "PipeWire:Interface:Node" &&
        object["info"]["props"].value("node.name", "") == kNode) {
      node = &object;
    }
  }
  ASSERT_NE(node, nullptr) << "no node " << kNode << " in pw-dump";
  const nlohmann::json& props = (*node)["info"]["props"];
  EXPECT_EQ(props.value("media.class", ""), "Video/Source");
  EXPECT_EQ(props.value("media.role", ""), "Camera");
  EXPECT_EQ(props.value("node.description", ""), "Bench Camera");
  std::set<std::string> formats;
  for (const nlohmann::json& format : (*node)["info"]["params"]["EnumFormat"])
    formats.insert(format.value("format", ""));
  EXPECT_EQ(formats, (std::set<std::string>{"YUY2", "NV12", "I420", "RGB15"}));
  // The published event names the node the graph shows.
  EXPECT_EQ(Events().front().value("node", 0u), (*node).value("id", 1u));
}

TEST_F(CameraTest, ConsumersGetTheColourBarsInEachFormat) {
  StartCamera();
  const RgbPicture bars = Snapshot();
  struct Case {
    const char* format;
    // Per channel, on a bar's mean: RGB15 is the driver's own bytes, the YUV formats round twice.
    double tolerance;
  };
  for (const Case& c : {Case{"RGB15", 1.0}, Case{"YUY2", 6.0}, Case{"NV12", 6.0}, Case{"I420", 6.0}}) {
    SCOPED_TRACE(c.format);
    const std::string file = session_.Folder().File(std::string(c.format) + ".rgb");
    ASSERT_EQ(Consume(c.format, 3, file), 0);
    const std::vector<RgbPicture> frames = Frames(file);
    ASSERT_EQ(frames.size(), 3u);
    ExpectSameBars(frames.back(), bars, c.tolerance);
  }
}

TEST_F(CameraTest, TwoConsumersShareOneStream) {
  StartCamera();
  const std::string first = session_.Folder().File("first.rgb"), second = session_.Folder().File("second.rgb");
  ToolProcess a(session_.Folder().Path()), b(session_.Folder().File("home"));
  ASSERT_TRUE(a.Start("/bin/sh", {"-c", "exec " + ConsumerLine("YUY2", 30, first)}, {}));
  ASSERT_TRUE(b.Start("/bin/sh", {"-c", "exec " + ConsumerLine("YUY2", 30, second)}, {}));
  EXPECT_EQ(a.Wait(std::chrono::seconds(30)), 0) << a.Errors();
  EXPECT_EQ(b.Wait(std::chrono::seconds(30)), 0) << b.Errors();
  EXPECT_EQ(Frames(first).size(), 30u);
  EXPECT_EQ(Frames(second).size(), 30u);
  WaitForEvent("stopped");
  // One stream for both: started once (or again only after the first had left).
  EXPECT_EQ(EventCount("started"), EventCount("stopped"));
  EXPECT_LE(EventCount("started"), 2);
}

TEST_F(CameraTest, NoFramesAreCapturedWhileNoConsumerRuns) {
  StartCamera();
  // Nothing runs the node yet: no stream.
  EXPECT_EQ(EventCount("started"), 0);
  ASSERT_EQ(Consume("YUY2", 10, session_.Folder().File("frames.rgb")), 0);
  const nlohmann::json stopped = WaitForEvent("stopped");
  const std::uint64_t frames = stopped.value("frames", std::uint64_t{0});
  EXPECT_GE(frames, 10u);
  const int framesEvents = EventCount("frames");
  const long before = ProcessorTicks(CameraPid());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const long idle = ProcessorTicks(CameraPid()) - before;
  // No frame while idle: no event of frames, and the next stream starts from the count the last
  // one ended with.
  EXPECT_EQ(EventCount("frames"), framesEvents);
  ASSERT_EQ(Consume("YUY2", 5, session_.Folder().File("again.rgb")), 0);
  const nlohmann::json again = WaitForEvent("started", [](const nlohmann::json& e) { return e["frames"] != 0; });
  EXPECT_EQ(again.value("frames", std::uint64_t{1}), frames);
  // An idle camera only waits: far less than a tenth of the time it sat there.
  EXPECT_LT(idle, sysconf(_SC_CLK_TCK) / 10) << "processor ticks while idle: " << idle;
}

// The frame numbers (offset) and times (pts) a consumer's buffers carry, as identity prints them.
struct BufferStamp {
  std::uint64_t offset = 0;
  double pts = 0;  // seconds
};
std::vector<BufferStamp> Stamps(const std::string& printed) {
  std::vector<BufferStamp> stamps;
  std::istringstream lines(printed);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t pts = line.find("pts: "), offset = line.find("offset: ");
    if (line.find("chain") == std::string::npos || pts == std::string::npos || offset == std::string::npos) continue;
    int h = 0, m = 0;
    double sec = 0;
    if (std::sscanf(line.c_str() + pts + 5, "%d:%d:%lf", &h, &m, &sec) != 3) continue;
    stamps.push_back({std::stoull(line.substr(offset + 8)), h * 3600.0 + m * 60 + sec});
  }
  return stamps;
}

TEST_F(CameraTest, BuffersCarryTheirCaptureTimesAndSkipsAreGaps) {
  StartCamera({"--standard", "ntsc"});
  ToolProcess consumer(session_.Folder().Path());
  const std::string line = "exec gst-launch-1.0 -v pipewiresrc target-object=" + std::string(kNode) +
                           " num-buffers=40 ! video/x-raw,format=YUY2,width=320,height=240,framerate=15/1"
                           " ! identity silent=false ! fakesink";
  ASSERT_TRUE(consumer.Start("/bin/sh", {"-c", line}, {}));
  WaitForEvent("frames");
  // Auto Detect holds the dialog while it detects: the camera's loop gives the driver no buffer
  // back meanwhile, and the driver skips the frames it has no buffer for.
  Shell("pw-cli set-param " + std::to_string(Events().front().value("node", 0u)) +
        " Props '{ params: [ \"standard\", 2 ] }'");
  WaitForEvent("control");
  ASSERT_EQ(consumer.Wait(std::chrono::seconds(30)), 0) << consumer.Errors();
  const std::vector<BufferStamp> stamps = Stamps(consumer.Output());
  ASSERT_EQ(stamps.size(), 40u) << consumer.Output();
  const double period = 1.0 / 15;
  bool gap = false;
  for (std::size_t i = 1; i < stamps.size(); ++i) {
    SCOPED_TRACE(i);
    // Never a frame again: each buffer is a later frame period, at a later capture time that
    // lies within its period.
    ASSERT_GT(stamps[i].offset, stamps[i - 1].offset);
    ASSERT_GT(stamps[i].pts, stamps[i - 1].pts);
    const double apart = stamps[i].pts - stamps[i - 1].pts;
    const double periods = static_cast<double>(stamps[i].offset - stamps[i - 1].offset);
    EXPECT_NEAR(apart, periods * period, period);
    gap = gap || periods > 1;
  }
  EXPECT_TRUE(gap) << "the frames skipped while the standard was detected left no gap";
  EXPECT_GT(WaitForEvent("frames", [](const nlohmann::json& e) { return e["skips"] != 0; }).value("skips", 0), 0);
}

TEST_F(CameraTest, RefusedFormatLeavesTheNodeUsable) {
  StartCamera();
  // NV12 halves the colour both ways: an odd width is refused through the negotiation.
  const std::string line = "exec gst-launch-1.0 -q pipewiresrc target-object=" + std::string(kNode) +
                           " num-buffers=3 ! video/x-raw,format=NV12,width=321,height=240 ! fakesink";
  ToolProcess refused(session_.Folder().Path());
  ASSERT_TRUE(refused.Start("/bin/sh", {"-c", line}, {}));
  const nlohmann::json format = WaitForEvent("format");
  EXPECT_EQ(format.value("width", 0), 321);
  EXPECT_EQ(format["error"], "NV12 takes only even widths and heights");
  refused.Signal(SIGKILL);
  refused.Wait(std::chrono::seconds(5));
  EXPECT_EQ(EventCount("started"), 0) << "a refused format started the stream";
  const std::string file = session_.Folder().File("after.rgb");
  ASSERT_EQ(Consume("NV12", 3, file), 0);
  EXPECT_EQ(Frames(file).size(), 3u);
}

TEST_F(CameraTest, ConsumerKilledMidStreamThenANewOneGetsFrames) {
  StartCamera();
  ToolProcess killed(session_.Folder().Path());
  ASSERT_TRUE(killed.Start("/bin/sh", {"-c", "exec " + ConsumerLine("YUY2", 100000, "/dev/null")}, {}));
  WaitForEvent("frames");
  killed.Signal(SIGKILL);
  killed.Wait(std::chrono::seconds(5));
  WaitForEvent("stopped");
  const std::string file = session_.Folder().File("next.rgb");
  ASSERT_EQ(Consume("YUY2", 5, file), 0);
  EXPECT_EQ(Frames(file).size(), 5u);
}

}  // namespace
}  // namespace orvcap_test
