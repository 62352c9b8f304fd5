/*
 * Runs the tool, its camera and the consumers as child processes, then turns what they print or
 * write into events and pictures a test can compare. A consumer's raw RGB file and the tool's
 * 16-bit BMP snapshot both end up as RgbPicture, so one routine can check them bar by bar. SetUp
 * comes first: it starts the session and picks the registry file that each run of the tool is
 * given. StartCamera must precede the calls that read events or signal the camera, as they go
 * through camera_. The counter processes_ numbers the folders of tool, camera and consumer runs
 * alike, so no two share one.
 */
#include "camera/camera_fixture.h"

#include <signal.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "support/shell.h"
#include "support/temp_dir.h"

namespace orvcap_test {
namespace {

constexpr int kRgbBytes = 3;
constexpr int kBmpHeaderBytes = 54;
constexpr int kBars = 8;          // seven colours and black, each an eighth of the width
constexpr int kBarsBottom = 170;  // of 240: below, the moving element and the counter
constexpr auto kConsumerTimeout = std::chrono::seconds(30);

// Takes 0 to 31 and repeats the top bits in the low ones, so the ends of the range stay ends: 31
// gives 248 \| 7 = 255, 16 gives 128 \| 4 = 132, 0 stays 0.
std::uint8_t Expand5(unsigned v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }

}  // namespace

// `right` and `bottom` are exclusive. The rectangle must lie inside the picture and hold at least
// one pixel, as the sums are divided by its area.
std::array<double, 3> RgbPicture::Mean(int left, int top, int right, int bottom) const {
  std::array<double, 3> sum{};
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      for (int c = 0; c < kRgbBytes; ++c) sum[c] += pixels[(static_cast<std::size_t>(y) * width + x) * kRgbBytes + c];
    }
  }
  const double count = static_cast<double>(right - left) * (bottom - top);
  for (double& s : sum) s /= count;
  return sum;
}

void CameraTest::SetUp() {
  if (auto missing = PipeWireSession::MissingPrograms(); !missing.empty()) {
    std::string names;
    for (const std::string& m : missing) names += " " + m;
    GTEST_SKIP() << "the camera's tests need" << names << " (scripts/packages.sh installs them)";
  }
  // The session comes before any run of the tool, because child processes inherit the environment
  // it sets up.
  const std::string error = session_.Start(cameraPortal_);
  ASSERT_EQ(error, "");
  registry_ = session_.Folder().File("registry.reg");
  ASSERT_EQ(RunTool({"setup"}), 0);
}

void CameraTest::TearDown() {
  // camera_ is still null when SetUp skipped or failed, or when the test started no camera;
  // TearDown runs in those cases too.
  if (camera_) camera_->Wait(std::chrono::milliseconds(0));
}

// A failure is recorded without ending the test, and the status is returned as well, so the caller
// decides whether to go on.
int CameraTest::RunTool(const std::vector<std::string>& args, std::string* out) {
  const std::string folder = session_.Folder().File("tool" + std::to_string(processes_++));
  std::filesystem::create_directories(folder);
  ToolProcess tool(folder);
  std::vector<std::string> all{"--registry", registry_};
  all.insert(all.end(), args.begin(), args.end());
  EXPECT_TRUE(tool.Start(ORVCAP_BIN_DIR "/orvcap", all, {}));
  int status = tool.Wait(std::chrono::seconds(60));
  // Filled before the status is looked at, so a failed run hands over its output too.
  if (out != nullptr) *out = tool.Output();
  if (status != 0) ADD_FAILURE() << "orvcap failed: " << tool.Errors();
  return status;
}

// A failed assertion here leaves only this method, not the test that called it. A second call
// replaces camera_, after which Events() tells of the new camera alone.
void CameraTest::StartCamera(const std::vector<std::string>& args) {
  const std::string folder = session_.Folder().File("camera" + std::to_string(processes_++));
  std::filesystem::create_directories(folder);
  camera_ = std::make_unique<ToolProcess>(folder);
  std::vector<std::string> all{"--registry", registry_, "camera", "--json"};
  all.insert(all.end(), args.begin(), args.end());
  ASSERT_TRUE(camera_->Start(ORVCAP_BIN_DIR "/orvcap", all, {}));
  cameraPid_ = camera_->Pid();
  WaitForEvent("published");
}

std::vector<nlohmann::json> CameraTest::Events() {
  std::vector<nlohmann::json> events;
  std::istringstream lines(camera_->Output());
  std::string line;
  while (std::getline(lines, line)) {
    // A last line without its newline sets eof and may be half written, so it is left for a later
    // call. A complete line that is not JSON becomes a discarded value instead of throwing, which
    // is why callers check is_object().
    if (!lines.eof()) events.push_back(nlohmann::json::parse(line, nullptr, false));
  }
  return events;
}

// Each look searches the output from its beginning, so an event that came before the call counts
// and the earliest match is returned. To wait for a later one of the same name, `also` has to tell
// them apart. After a timeout the result is a null value.
nlohmann::json CameraTest::WaitForEvent(const std::string& name,
                                        const std::function<bool(const nlohmann::json&)>& also) {
  nlohmann::json found;
  auto seen = [&] {
    for (const nlohmann::json& event : Events()) {
      if (event.is_object() && event.value("event", "") == name && (!also || also(event))) {
        found = event;
        return true;
      }
    }
    return false;
  };
  if (!camera_->WaitUntil(seen, kEventTimeout)) {
    ADD_FAILURE() << "no " << name << " event came; the camera told:\n" << camera_->Output() << camera_->Errors();
  }
  return found;
}

int CameraTest::EventCount(const std::string& name) {
  int count = 0;
  for (const nlohmann::json& event : Events()) count += event.is_object() && event.value("event", "") == name;
  return count;
}

int CameraTest::StopCamera(int signal) {
  camera_->Signal(signal);
  return camera_->Wait(std::chrono::seconds(30));
}

// The first caps fix the format asked of the node; videoconvert then makes RGB of it. A row is 320
// * 3 = 960 bytes, a multiple of four, so GStreamer pads no rows and Frames() can cut the file by
// size alone. The line is read by a shell, so `file` must hold no spaces or shell characters.
std::string CameraTest::ConsumerLine(const std::string& format, int frames, const std::string& file) const {
  return "gst-launch-1.0 -q pipewiresrc target-object=" + std::string(kNode) +
         " num-buffers=" + std::to_string(frames) + " ! video/x-raw,format=" + format +
         ",width=" + std::to_string(kWidth) + ",height=" + std::to_string(kHeight) +
         " ! videoconvert ! video/x-raw,format=RGB ! filesink location=" + file;
}

int CameraTest::Consume(const std::string& format, int frames, const std::string& file) {
  const std::string folder = session_.Folder().File("consumer" + std::to_string(processes_++));
  std::filesystem::create_directories(folder);
  ToolProcess consumer(folder);
  // With exec the shell becomes gst-launch-1.0, so the status waited for is the consumer's own.
  EXPECT_TRUE(consumer.Start("/bin/sh", {"-c", "exec " + ConsumerLine(format, frames, file)}, {}));
  int status = consumer.Wait(kConsumerTimeout);
  if (status != 0) ADD_FAILURE() << "the consumer of " << format << " failed: " << consumer.Errors();
  return status;
}

std::vector<RgbPicture> CameraTest::Frames(const std::string& file) const {
  const std::string bytes = ReadFile(file);
  const std::size_t frameBytes = static_cast<std::size_t>(kWidth) * kHeight * kRgbBytes;
  std::vector<RgbPicture> frames;
  // A frame is 320 * 240 * 3 = 230400 bytes. An incomplete frame at the end is dropped: 500000
  // bytes give two frames.
  for (std::size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
    frames.push_back({kWidth, kHeight, std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + frameBytes)});
  }
  return frames;
}

RgbPicture CameraTest::Snapshot() {
  // RunTool raises processes_ after this name is made, so the next snapshot gets another file.
  const std::string file = session_.Folder().File("snapshot" + std::to_string(processes_) + ".bmp");
  EXPECT_EQ(RunTool({"snapshot", "-o", file, "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight)}), 0);
  const std::string bmp = ReadFile(file);
  RgbPicture picture{kWidth, kHeight,
                     std::vector<std::uint8_t>(static_cast<std::size_t>(kWidth) * kHeight * kRgbBytes)};
  // Two bytes a pixel make rows of 640 bytes, already the multiple of four a BMP needs, so there
  // is no padding to skip.
  const std::size_t stride = static_cast<std::size_t>(kWidth) * 2;
  EXPECT_EQ(bmp.size(), kBmpHeaderBytes + stride * kHeight);
  // The expectation above does not stop the method; this return keeps the loop from reading past a
  // short file and yields an all-black picture.
  if (bmp.size() < kBmpHeaderBytes + stride * kHeight) return picture;
  for (int y = 0; y < kHeight; ++y) {
    // A BMP's rows are bottom-up.
    const auto* row = reinterpret_cast<const std::uint8_t*>(bmp.data()) + kBmpHeaderBytes + stride * (kHeight - 1 - y);
    for (int x = 0; x < kWidth; ++x) {
      // Pixels are little-endian with five bits each of red, green and blue from bit 14 down:
      // 0x7c00 gives 31, 0, 0 and so 255, 0, 0.
      const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
      std::uint8_t* p = &picture.pixels[(static_cast<std::size_t>(y) * kWidth + x) * kRgbBytes];
      p[0] = Expand5((v >> 10) & 31);
      p[1] = Expand5((v >> 5) & 31);
      p[2] = Expand5(v & 31);
    }
  }
  return picture;
}

// A setting that is not found is recorded as a failure and returned as -1.
int CameraTest::StoredSetting(const std::string& name) {
  std::string out;
  EXPECT_EQ(RunTool({"settings", "--json"}, &out), 0);
  const nlohmann::json shown = nlohmann::json::parse(out, nullptr, false);
  if (shown.is_object()) {
    for (const nlohmann::json& setting : shown["settings"]) {
      if (setting.value("name", "") == name) return setting.value("value", -1);
    }
  }
  ADD_FAILURE() << "no setting " << name << " in " << out;
  return -1;
}

bool CameraTest::NodeListed() { return Shell("pw-cli ls Node 2>/dev/null").find(kNode) != std::string::npos; }

void CameraTest::ExpectSameBars(const RgbPicture& picture, const RgbPicture& expected, double tolerance) {
  const int bar = picture.width / kBars;
  for (int b = 0; b < kBars; ++b) {
    // Leaves out a quarter of the bar at each side, where the YUV formats' shared chroma blends
    // neighbours. At width 320 a bar is 40 wide, so bar 1 is measured from 50 to 70.
    const int left = b * bar + bar / 4, right = (b + 1) * bar - bar / 4;
    const auto got = picture.Mean(left, 10, right, kBarsBottom);
    const auto want = expected.Mean(left, 10, right, kBarsBottom);
    for (int c = 0; c < kRgbBytes; ++c) {
      EXPECT_NEAR(got[c], want[c], tolerance) << "bar " << b << ", channel "
                                              << "RGB"[c];
    }
  }
}

}  // namespace orvcap_test
