// The built tool's trace file: never one of the files the run reads or writes, and put in the
// place of its name only when the run ends, so that a run that fails or dies leaves the trace
// before it as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/json.h"
#include "support/temp_dir.h"
#include "support/test_media.h"
#include "support/tool_process.h"
#include "tool_runner.h"

namespace {

using namespace std::chrono_literals;
using orvcap_test::ReadFile;
using orvcap_test::TempDir;
using orvcap_test::ToolProcess;
using orvcap_test::WriteFile;
namespace fs = std::filesystem;

constexpr auto kTimeout = 60s;
const std::string kTool = ORVCAP_BIN_DIR "/orvcap";
const std::string kOldTrace = "{\"call\":\"Before\",\"time\":0,\"result\":0}\n";

class TraceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A driver and companion of the test's own, so that a trace written over them harms no other test.
    fs::copy_file(ORVCAP_BIN_DIR "/orvcap.drv", driver_);
    fs::copy_file(ORVCAP_BIN_DIR "/orvcap32.dll", dir_.File("orvcap32.dll"));
    ASSERT_EQ(Run({"setup"}), 0) << err_;
  }
  int Run(std::vector<std::string> args, const ToolProcess::Options& options = {}) {
    return orvcap_test::RunToolProcessWith(dir_.Path().string(), orvcap_test::RegistryAndDriver(registry_, driver_),
                                           std::move(args), options, kTimeout, out_, err_);
  }
  // The files a trace written under a temporary name beside `path` left behind.
  std::vector<std::string> Temporaries(const std::string& path) const {
    const std::string prefix = "." + fs::path(path).filename().string() + ".tmp.";
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir_.Path())) {
      if (entry.path().filename().string().starts_with(prefix)) left.push_back(entry.path().string());
    }
    return left;
  }
  TempDir dir_;
  std::string registry_ = dir_.File("registry.reg");
  std::string driver_ = dir_.File("orvcap.drv");
  std::string out_, err_;
};

TEST_F(TraceFile, ATraceThatIsAFileOfTheRunIsRefusedAndTheFileKeptByteForByte) {
  const std::string board = dir_.File("board.txt"), clip = dir_.File("clip.mkv"), output = dir_.File("out.avi");
  const std::string sendScript = dir_.File("send.jsonl"), dialogScript = dir_.File("dialog.txt");
  WriteFile(board, "source composite=bars:pal\n");
  WriteFile(sendScript, "{\"open\": \"VIDEO_IN\", \"as\": \"in\"}\n");
  WriteFile(dialogScript, "click Cancel\n");
  WriteFile(output, "an older capture\n");
  ASSERT_TRUE(orvcap_test::MakeFlatClip(clip, 64, 48, "25", 5, "128", 128, 128));
  fs::create_symlink(board, dir_.File("board-link.txt"));
  struct Case {
    std::string file;  // the file the trace names
    std::vector<std::string> args;
    std::string what;
  };
  const Case cases[] = {
      {registry_, {"--trace", registry_, "settings"}, "the registry store"},
      {board, {"--board", board, "--trace", board, "info"}, "the board file"},
      // The same file by another name.
      {board, {"--board", board, "--trace", dir_.File("board-link.txt"), "info"}, "the board file"},
      {sendScript, {"--trace", sendScript, "send", "--script", sendScript}, "the send script"},
      {dialogScript, {"--trace", dialogScript, "dialog", "format", "--script", dialogScript}, "the dialog script"},
      {driver_, {"--trace", driver_, "info"}, "the driver module"},
      {dir_.File("orvcap32.dll"), {"--trace", dir_.File("orvcap32.dll"), "info"}, "the driver's companion"},
      {clip, {"--source", "composite=file:" + clip, "--trace", clip, "info"}, "the file on the composite input"},
      {clip, {"--source", "svideo=file:" + clip + ":pal", "--trace", clip, "info"}, "the file on the svideo input"},
      {output, {"--trace", output, "capture", "-o", output, "--frames", "1", "--fast"}, "the output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + ": " + c.args.back());
    const std::string before = ReadFile(c.file);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(Run(c.args), 2) << err_;
    const std::string& trace = c.args[std::find(c.args.begin(), c.args.end(), "--trace") - c.args.begin() + 1];
    EXPECT_EQ(err_,
              "orvcap: the trace file " + trace + " is " + c.what + " of this run: choose another file (try --help)\n");
    const std::string after = ReadFile(c.file);
    EXPECT_TRUE(after == before) << c.file << " changed: " << before.size() << " bytes before, " << after.size()
                                 << " after";
    EXPECT_TRUE(Temporaries(c.file).empty());
  }
  // Devices are no file of the run: the trace and the output may both be /dev/null.
  EXPECT_EQ(Run({"--trace", "/dev/null", "capture", "-o", "/dev/null", "--frames", "1", "--fast"}), 0) << err_;
}

TEST_F(TraceFile, ARunThatFailsLeavesTheTraceBeforeAndOneThatSucceedsReplacesItWhole) {
  const std::string trace = dir_.File("trace.jsonl");
  struct Failure {
    const char* what;
    std::vector<std::string> args;
    ToolProcess::Options options;
    std::string err;  // the last line of standard error
  };
  // The file size limit stands for a full disk: the trace cannot take every line.
  const Failure failures[] = {
      {"a verb that fails",
       {"--trace", trace, "--fault", "no-decoder", "capture", "-o", dir_.File("x.avi"), "--frames", "2", "--fast"},
       {},
       "orvcap: note: the run failed, so its trace is dropped: " + trace + " is left as it was\n"},
      {"a trace that cannot be written whole",
       {"--trace", trace, "capture", "-o", "/dev/null", "--frames", "5", "--fast"},
       {.fileSizeLimit = 16 << 10, .ignoreFileSizeSignal = true},
       "orvcap: cannot write the trace file " + trace + ": File too large; " + trace + " is left as it was\n"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    WriteFile(trace, kOldTrace);
    EXPECT_EQ(Run(f.args, f.options), 1) << err_;
    EXPECT_TRUE(err_.ends_with(f.err)) << err_;
    EXPECT_EQ(ReadFile(trace), kOldTrace);
    EXPECT_TRUE(Temporaries(trace).empty());
  }

  ASSERT_EQ(Run({"--trace", trace, "capture", "-o", "/dev/null", "--frames", "5", "--fast"}), 0) << err_;
  const std::string written = ReadFile(trace);
  ASSERT_TRUE(written.ends_with("}\n")) << written.substr(written.size() > 200 ? written.size() - 200 : 0);
  EXPECT_EQ(written.find("\"Before\""), std::string::npos);
  std::size_t lines = 0;
  for (std::size_t at = 0; at < written.size(); at = written.find('\n', at) + 1, ++lines) {
    const std::string line = written.substr(at, written.find('\n', at) - at);
    ASSERT_TRUE(orvcap_test::IsJsonObject(line)) << line;
  }
  EXPECT_GT(lines, 100u);
  EXPECT_TRUE(Temporaries(trace).empty());

  // Where no trace was, a failed run keeps its own: the calls that led to the failure.
  const std::string fresh = dir_.File("fresh.jsonl");
  EXPECT_EQ(Run({"--trace", fresh, "--fault", "no-decoder", "capture", "-o", dir_.File("x.avi"), "--fast"}), 1);
  EXPECT_NE(ReadFile(fresh).find("\"call\":\"Escape\""), std::string::npos);
  EXPECT_EQ(err_.find("note: the run failed"), std::string::npos) << err_;
}

TEST_F(TraceFile, ARunKilledMidwayLeavesTheTraceBefore) {
  const std::string trace = dir_.File("trace.jsonl");
  WriteFile(trace, kOldTrace);
  ToolProcess tool(dir_.Path().string());
  ASSERT_TRUE(tool.Start(kTool,
                         {"--registry", registry_, "--driver", driver_, "--trace", trace, "capture", "-o", "/dev/null",
                          "--frames", "100000"},
                         {}));
  // The run has written its first lines of trace, wherever they go.
  ASSERT_TRUE(tool.WaitUntil(
      [&] {
        std::vector<std::string> left = Temporaries(trace);
        return ReadFile(trace) != kOldTrace || (!left.empty() && !ReadFile(left.front()).empty());
      },
      kTimeout))
      << tool.Errors();
  tool.Signal(SIGKILL);
  EXPECT_EQ(tool.Wait(kTimeout), ToolProcess::kSignalled);
  EXPECT_EQ(ReadFile(trace), kOldTrace);
}

TEST_F(TraceFile, ADeviceIsWrittenInPlace) {
  // Standard output cannot be renamed over: the trace goes into it beside what the verb prints.
  ASSERT_EQ(Run({"--trace", "/dev/stdout", "info"}), 0) << err_;
  EXPECT_NE(out_.find("module:      ORVCAP"), std::string::npos) << out_;
  EXPECT_NE(out_.find("{\"call\":\"LocalInit\""), std::string::npos) << out_;
}

}  // namespace
