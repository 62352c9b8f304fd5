// The built tool stopped while it works: SIGINT, SIGTERM and SIGHUP, and q typed on its terminal.
// A capture stops the stream as a client would and finishes its file with every frame captured;
// preview and dialog close the driver, which saves its settings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "support/library_leaks.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/tool_process.h"
#include "support/xvfb_server.h"

namespace {

using namespace std::chrono_literals;
using orvcap_test::HaveProgram;
using orvcap_test::ReadFile;
using orvcap_test::Shell;
using orvcap_test::TempDir;
using orvcap_test::ToolProcess;
using orvcap_test::WriteFile;

constexpr int kRate = 30;
constexpr int kSignalExitBase = 128;
constexpr auto kStartTimeout = 30s;
constexpr auto kEndTimeout = 30s;

const std::string kTool = ORVCAP_BIN_DIR "/orvcap";

std::vector<std::string> WithFiles(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"--registry", dir.File("registry.reg"), "--driver", ORVCAP_BIN_DIR "/orvcap.drv"});
  return args;
}

// A real-time capture that would run for minutes, on a terminal that shows its progress.
std::vector<std::string> LongCapture(const TempDir& dir, const std::string& output) {
  return WithFiles(dir,
                   {"capture", "-o", output, "--frames", "100000", "--rate", std::to_string(kRate), "--mode", "0"});
}

// The number written after the last `label` in `text`; -1 when there is none.
long NumberAfterLast(const std::string& text, const std::string& label) {
  std::size_t at = text.rfind(label);
  if (at == std::string::npos) return -1;
  std::istringstream in(text.substr(at + label.size()));
  long n = -1;
  in >> n;
  return in ? n : -1;
}

// What a running tool has written of its trace so far: the file beside `path` that takes the
// place of `path` when the run ends.
std::string TraceSoFar(const std::string& path) {
  const std::filesystem::path trace(path);
  const std::string prefix = "." + trace.filename().string() + ".tmp.";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(trace.parent_path(), ec)) {
    if (entry.path().filename().string().starts_with(prefix)) return ReadFile(entry.path().string());
  }
  return {};
}

// The progress line has counted `frames` frames.
bool Counted(const ToolProcess& tool, int frames) { return NumberAfterLast(tool.Output(), "frame ") >= frames; }

long SummaryFrames(const std::string& shown) { return NumberAfterLast(shown, "frames captured:"); }

// What ffprobe reads of the file: the frames it holds and the duration (-1 when there is none).
std::pair<long, double> Probe(const std::string& path) {
  std::string frames = Shell(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
      "-of default=nw=1:nk=1 '" +
      path + "'");
  std::string duration = Shell("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + path + "'");
  char* end = nullptr;
  double seconds = std::strtod(duration.c_str(), &end);
  return {frames.empty() ? -1 : std::stol(frames), end == duration.c_str() ? -1.0 : seconds};
}

// The capture stopped after a few frames left a finished file holding what the summary counted.
void ExpectFinishedCapture(const ToolProcess& tool, const std::string& path) {
  long frames = SummaryFrames(tool.Output());
  ASSERT_GE(frames, 3) << tool.Output();
  auto [read, seconds] = Probe(path);
  // Frames are placed at their capture times: a frame the driver skipped (a loaded machine) is a
  // gap, which lengthens the file and may stand in it as an empty chunk.
  if (NumberAfterLast(tool.Output(), "frames skipped:") == 0) {
    EXPECT_EQ(read, frames);
    EXPECT_NEAR(seconds, static_cast<double>(frames) / kRate, 0.01);
  } else {
    EXPECT_GE(read, frames);
    EXPECT_GE(seconds, static_cast<double>(frames) / kRate - 0.01);
  }
}

class StopSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("ffprobe")) GTEST_SKIP() << "ffprobe is needed to read the files";
  }
  TempDir dir_;
};

TEST_F(StopSignals, ASignalStopsTheCaptureAndTheFileHoldsEveryFrame) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    std::string path = dir_.File("stopped.avi");
    ToolProcess tool(dir_.Path().string());
    ASSERT_TRUE(tool.Start(kTool, LongCapture(dir_, path), {.terminal = true}));
    ASSERT_TRUE(tool.WaitUntil([&] { return Counted(tool, 5); }, kStartTimeout)) << tool.Output();
    tool.Signal(signal);
    EXPECT_EQ(tool.Wait(kEndTimeout), kSignalExitBase + signal) << tool.Output();
    EXPECT_NE(tool.Output().find(std::string("stopped by SIG") + sigabbrev_np(signal)), std::string::npos)
        << tool.Output();
    ExpectFinishedCapture(tool, path);
  }
}

// --json of a capture a signal stopped tells the frames the file holds, not those asked for.
TEST_F(StopSignals, TheJsonSummaryOfAStoppedCaptureCountsTheFramesInTheFile) {
  std::string path = dir_.File("stopped.nut");
  ToolProcess tool(dir_.Path().string());
  auto args = LongCapture(dir_, path);
  args.push_back("--json");
  ASSERT_TRUE(tool.Start(kTool, args, {.terminal = true}));
  ASSERT_TRUE(tool.WaitUntil([&] { return Counted(tool, 5); }, kStartTimeout)) << tool.Output();
  tool.Signal(SIGINT);
  EXPECT_EQ(tool.Wait(kEndTimeout), kSignalExitBase + SIGINT) << tool.Output();
  const std::string shown = tool.Output();
  const std::size_t open = shown.find('{'), close = shown.find('}', open);
  ASSERT_NE(close, std::string::npos) << shown;
  nlohmann::json summary = nlohmann::json::parse(shown.substr(open, close - open + 1));
  EXPECT_EQ(summary.at("frames_asked"), 100000);
  EXPECT_EQ(summary.at("complete"), false);
  EXPECT_EQ(summary.at("stopped_by"), "SIGINT");
  const long frames = summary.at("frames").get<long>();
  EXPECT_GE(frames, 5);
  EXPECT_GE(Probe(path).first, frames);  // a frame the driver skipped may stand in the file as a gap
  if (summary.at("frames_skipped") == 0) {
    EXPECT_EQ(Probe(path).first, frames);
  }
}

// The first signal asks for a stop, which a capture stuck writing to a pipe nobody reads cannot
// reach; the second ends the tool at once, its terminal put back as it was.
TEST_F(StopSignals, ASecondSignalEndsTheToolAtOnce) {
  const std::string path = dir_.File("stuck.nut");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // there, and never reading
  ASSERT_GE(reader, 0);
  ToolProcess tool(dir_.Path().string());
  // Frames of 198 KB, each larger than the pipe: once half of it is queued, a write waits.
  auto args = WithFiles(dir_, {"capture", "-o", path, "--frames", "100000", "--mode", "9", "--fast"});
  ASSERT_TRUE(tool.Start(kTool, args, {.terminal = true}));
  auto waiting = [&] {
    int queued = 0;
    return ::ioctl(reader, FIONREAD, &queued) == 0 && queued >= ::fcntl(reader, F_GETPIPE_SZ) / 2;
  };
  ASSERT_TRUE(tool.WaitUntil(waiting, kStartTimeout)) << tool.Output();
  tool.Signal(SIGINT);
  tool.WaitUntil([] { return false; }, 1s);  // the first taken alone: two signals pending at once are one
  tool.Signal(SIGINT);                       // a tool the first ended is not signalled again
  EXPECT_EQ(tool.Wait(kEndTimeout), ToolProcess::kSignalled) << tool.Output();
  EXPECT_EQ(tool.TerminalMode().c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
  ::close(reader);
}

TEST_F(StopSignals, QOnTheTerminalStopsTheCaptureAndPutsTheTerminalBack) {
  std::string path = dir_.File("q.avi");
  ToolProcess tool(dir_.Path().string());
  ASSERT_TRUE(tool.Start(kTool, LongCapture(dir_, path), {.terminal = true}));
  ASSERT_TRUE(tool.WaitUntil([&] { return Counted(tool, 5); }, kStartTimeout)) << tool.Output();
  struct termios during = tool.TerminalMode();
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "single keys, not echoed, while capturing";
  tool.Type("q");
  EXPECT_EQ(tool.Wait(kEndTimeout), 0) << tool.Output();
  ExpectFinishedCapture(tool, path);
  EXPECT_EQ(tool.TerminalMode().c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
}

TEST_F(StopSignals, ACaptureStoppedBeforeItsFirstFrameLeavesTheFileBefore) {
  // No frame ever comes back (the engine never tells the stream time), so the stop finds none.
  std::string path = dir_.File("before.avi");
  WriteFile(path, "the file before");
  ToolProcess tool(dir_.Path().string());
  auto args = LongCapture(dir_, path);
  args.insert(args.begin(), {"--fault", "escape=10040:cmd=10:fail=always"});
  ASSERT_TRUE(tool.Start(kTool, args, {.terminal = true}));
  ASSERT_TRUE(tool.WaitUntil([&] { return tool.Output().find("frame 0/") != std::string::npos; }, kStartTimeout))
      << tool.Output();
  tool.Signal(SIGINT);
  EXPECT_EQ(tool.Wait(kEndTimeout), kSignalExitBase + SIGINT) << tool.Output();
  EXPECT_NE(tool.Output().find("before the first frame; " + path + " is left as it was"), std::string::npos)
      << tool.Output();
  EXPECT_EQ(ReadFile(path), "the file before");
}

// The windowed verbs under Xvfb: a stop closes the driver, which saves its settings as at any close.
class WindowStopSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!server_.Start(why)) GTEST_SKIP() << why;
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    // Under LeakSanitizer the desktop's D-Bus library leaves a block at exit in every windowed run;
    // it is that library's, not the tool's.
    libraryLeaks_.emplace(dir_.Path().string());
    ToolProcess setup(dir_.Path().string());
    ASSERT_TRUE(setup.Start(kTool, WithFiles(dir_, {"setup"}), {}));
    ASSERT_EQ(setup.Wait(kEndTimeout), 0) << setup.Errors();
  }
  void TearDown() override {
    server_.Stop();
    libraryLeaks_.reset();
  }
  // The driver's setting `name` as `orvcap settings` lists it; empty when it has none.
  std::string Setting(const std::string& name) {
    ToolProcess settings(dir_.Path().string());
    EXPECT_TRUE(settings.Start(kTool, WithFiles(dir_, {"settings"}), {}));
    EXPECT_EQ(settings.Wait(kEndTimeout), 0) << settings.Errors();
    long value = NumberAfterLast(settings.Output(), "VFW." + name);
    return value < 0 ? std::string() : std::to_string(value);
  }

  orvcap_test::XvfbServer server_;
  TempDir dir_;
  std::optional<orvcap_test::LibraryLeaksScope> libraryLeaks_;
};

TEST_F(WindowStopSignals, ADialogGivenUpBySigtermClosesTheDriverWhichSavesTheSettings) {
  WriteFile(dir_.File("script.txt"), "scroll 1006 thumbtrack 201\nwait 600000\n");
  std::string trace = dir_.File("trace.jsonl");
  ToolProcess tool(dir_.Path().string());
  ASSERT_TRUE(tool.Start(
      kTool, WithFiles(dir_, {"--trace", trace, "dialog", "source", "--script", dir_.File("script.txt"), "--window"}),
      {}));
  // The scroll bar's move reaches the decoder (an escape after DialogBox) before the long wait.
  auto scrolled = [&] {
    std::string calls = TraceSoFar(trace);
    std::size_t shown = calls.find("\"call\":\"DialogBox\"");
    return shown != std::string::npos && calls.find("\"call\":\"Escape\"", shown) != std::string::npos;
  };
  ASSERT_TRUE(tool.WaitUntil(scrolled, kStartTimeout)) << tool.Errors();
  tool.Signal(SIGTERM);
  EXPECT_EQ(tool.Wait(kEndTimeout), kSignalExitBase + SIGTERM) << tool.Errors();
  EXPECT_NE(tool.Errors().find("stopped by SIGTERM: the dialog was given up and the driver closed"), std::string::npos)
      << tool.Errors();
  EXPECT_EQ(Setting("Contrast"), "201");
}

TEST_F(WindowStopSignals, APreviewStoppedBySigintClosesTheDriverWhichSavesTheSettings) {
  std::string trace = dir_.File("trace.jsonl");
  ToolProcess tool(dir_.Path().string());
  ASSERT_TRUE(tool.Start(kTool, WithFiles(dir_, {"--trace", trace, "preview"}), {}));
  ASSERT_TRUE(
      tool.WaitUntil([&] { return TraceSoFar(trace).find("\"call\":\"Escape\"") != std::string::npos; }, kStartTimeout))
      << tool.Errors();
  ASSERT_EQ(ReadFile(dir_.File("registry.reg")).find("\"VFW.Contrast\""), std::string::npos)
      << "setup creates the key without values";
  tool.Signal(SIGINT);
  EXPECT_EQ(tool.Wait(kEndTimeout), kSignalExitBase + SIGINT) << tool.Errors();
  EXPECT_NE(tool.Output().find("frames shown: "), std::string::npos) << tool.Output();
  EXPECT_NE(ReadFile(trace).find("\"call\":\"RegSetValueEx\""), std::string::npos);
  EXPECT_NE(ReadFile(dir_.File("registry.reg")).find("\"VFW.Contrast\""), std::string::npos);
}

}  // namespace
