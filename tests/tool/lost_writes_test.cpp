// The built tool where its files cannot be written (the file size limit stands for a full disk):
// a capture whose file cannot take a frame finishes the file with the frames before it, and
// settings the driver could not save are reported after the verb's own file is finished.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <sstream>
#include <string>

#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/tool_process.h"
#include "tool_runner.h"

namespace {

using namespace std::chrono_literals;
using orvcap_test::HaveProgram;
using orvcap_test::ReadFile;
using orvcap_test::Shell;
using orvcap_test::TempDir;
using orvcap_test::ToolProcess;
using orvcap_test::WriteFile;

constexpr auto kTimeout = 60s;

std::string Probe(const std::string& path, const std::string& entries) {
  return Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries " + entries +
               " -of default=nw=1:nk=1 '" + path + "'");
}

class LostWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("ffprobe")) GTEST_SKIP() << "ffprobe is needed to read the files";
  }
  int Run(std::vector<std::string> args, const ToolProcess::Options& options) {
    return orvcap_test::RunToolProcessWith(dir_.Path().string(), orvcap_test::RegistryAndDriver(registry_),
                                           std::move(args), options, kTimeout, out_, err_);
  }
  TempDir dir_;
  std::string registry_ = dir_.File("registry.reg");
  std::string out_, err_;
};

TEST_F(LostWrites, AFrameTheFileCannotTakeEndsTheCaptureWithAFinishedFile) {
  // Frames of 352 x 288 (198 KB): a few fit under 1 MB. The tool itself lets the limit fail the
  // write rather than end the process.
  std::string path = dir_.File("full.avi");
  ASSERT_EQ(Run({"capture", "-o", path, "--frames", "50", "--mode", "9", "--fast"}, {.fileSizeLimit = 1 << 20}), 1)
      << err_;
  std::size_t at = out_.find("frames captured:");
  ASSERT_NE(at, std::string::npos) << out_;
  std::istringstream summary(out_.substr(at + std::strlen("frames captured:")));
  long frames = 0;
  summary >> frames;
  EXPECT_GE(frames, 2);
  EXPECT_LT(frames, 50);
  EXPECT_NE(err_.find("File too large; " + path + " is incomplete: it holds the " + std::to_string(frames) +
                      " frames written before"),
            std::string::npos)
      << err_;
  EXPECT_EQ(Probe(path, "stream=nb_read_frames"), std::to_string(frames) + "\n");
  double seconds = std::strtod(Probe(path, "format=duration").c_str(), nullptr);
  EXPECT_NEAR(seconds, frames / 15.0, 0.01);
}

// An encoder holds frames before their packets come: the frames counted are those the finished
// file holds, told once, and the frames the encoder still held when the file refused one are not
// counted, nor the time they took.
TEST_F(LostWrites, AnEncodedCaptureTheFileCannotTakeCountsTheFramesTheFileHolds) {
  for (const char* name : {"full.mp4", "full.mov"}) {
    SCOPED_TRACE(name);
    std::string path = dir_.File(name);
    ASSERT_EQ(
        Run({"capture", "-o", path, "--codec", "h264", "--frames", "20000", "--size", "160x120", "--fast", "--json"},
            {.fileSizeLimit = 256 << 10}),
        1)
        << err_;
    nlohmann::json summary = nlohmann::json::parse(out_);
    const long frames = summary.at("frames").get<long>();
    EXPECT_GT(frames, 100);
    EXPECT_EQ(summary.at("complete"), false);
    EXPECT_NEAR(summary.at("effective_rate").get<double>(), 15, 0.3) << "the frames over the time they take";
    EXPECT_EQ(Probe(path, "stream=nb_read_frames"), std::to_string(frames) + "\n");
    const std::string told = "orvcap: cannot write frame " + std::to_string(frames + 1) + " to " + path +
                             ": File too large; " + path + " is incomplete: it holds the " + std::to_string(frames) +
                             " frames written before\n";
    EXPECT_EQ(err_.substr(err_.find("orvcap: cannot")), told);
  }
  // A file that took none of the encoder's frames is not kept: the file before stays.
  std::string path = dir_.File("before.mp4");
  WriteFile(path, "the file before");
  ASSERT_EQ(Run({"capture", "-o", path, "--codec", "h264", "--frames", "100", "--size", "160x120", "--fast"},
                {.fileSizeLimit = 5 << 10}),
            1)
      << err_;
  EXPECT_EQ(out_, "");
  EXPECT_NE(err_.find("orvcap: cannot write frame 1 to " + path + ": File too large; " + path + " is left as it was\n"),
            std::string::npos)
      << err_;
  EXPECT_EQ(ReadFile(path), "the file before");
}

TEST_F(LostWrites, SettingsTheDriverCouldNotSaveAreReportedAndTheVerbsFileStaysGood) {
  // A registry store larger than the limit: every save of it fails, while the verbs' own small
  // files fit.
  ASSERT_EQ(Run({"setup"}, {}), 0) << err_;
  std::string store = ReadFile(registry_) + "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Padding]\r\n";
  for (int i = 0; i < 48; ++i) store += "\"Fill" + std::to_string(i) + "\"=\"" + std::string(2000, 'x') + "\"\r\n";
  WriteFile(registry_, store);
  WriteFile(dir_.File("script.txt"), "scroll 1006 thumbtrack 99\nclick OK\n");
  struct Case {
    std::vector<std::string> args;
    std::string output;    // the verb's own file, read back after
    std::string readBack;  // what ffprobe reads of it
  };
  const Case cases[] = {
      {{"capture", "-o", dir_.File("lost.avi"), "--contrast", "99", "--mode", "0", "--frames", "3", "--fast"},
       dir_.File("lost.avi"),
       "40\n30\n3\n"},
      {{"snapshot", "-o", dir_.File("lost.bmp"), "--contrast", "99", "--mode", "0"},
       dir_.File("lost.bmp"),
       "40\n30\n1\n"},
      {{"dialog", "source", "--script", dir_.File("script.txt")}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    EXPECT_EQ(Run(c.args, {.fileSizeLimit = 64 << 10, .ignoreFileSizeSignal = true}), 1) << err_;
    EXPECT_NE(err_.find("the driver's settings were not saved (9 values lost): cannot write"), std::string::npos)
        << err_;
    EXPECT_NE(err_.find("File too large"), std::string::npos) << err_;
    EXPECT_EQ(ReadFile(registry_), store);
    if (!c.output.empty()) {
      EXPECT_EQ(Probe(c.output, "stream=width,height,nb_read_frames"), c.readBack);
    }
  }
}

}  // namespace
