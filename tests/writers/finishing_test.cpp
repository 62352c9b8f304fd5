// A video file takes its path's place only when it is finished, and a frame that does not fit
// leaves the frames before it in a file that still reads back whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/message_of.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "writers/video_writer.h"

namespace {

using orvcap_test::HaveProgram;
using orvcap_test::MessageOf;
using orvcap_test::ReadFile;
using orvcap_test::Shell;
using orvcap_test::TempDir;
using orvcap_test::WriteFile;

constexpr int kWidth = 176, kHeight = 144;
constexpr std::uint32_t kPeriod = 40000;  // 25 frames a second
constexpr int kChildFailed = 255;

std::vector<std::uint8_t> Frame(int n) {
  return std::vector<std::uint8_t>(writers::DibStride(kWidth) * kHeight, static_cast<std::uint8_t>(n));
}

std::vector<std::string> Entries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `body` in a child process whose files cannot grow past `limit` bytes (a write past it
// fails with EFBIG, SIGXFSZ ignored) and gives the child's exit status.
int WithFileSizeLimit(rlim_t limit, const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit r{limit, limit};
    ::_exit(::setrlimit(RLIMIT_FSIZE, &r) == 0 ? body() : kChildFailed);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(VideoFileFinishing, AWriterGivenUpLeavesThePathAsItWas) {
  for (const char* name : {"old.avi", "old.nut"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    std::string path = dir.File(name);
    WriteFile(path, "the file before");
    {
      auto writer = writers::VideoWriter::Open(path, {kWidth, kHeight, kPeriod});
      ASSERT_TRUE(writer) << MessageOf(writer);
      host::Status written = (*writer)->Write(Frame(1));
      ASSERT_TRUE(written) << MessageOf(written);
    }
    EXPECT_EQ(ReadFile(path), "the file before");
    EXPECT_EQ(Entries(dir), std::vector<std::string>{name});
    {
      auto writer = writers::VideoWriter::Open(dir.File("new.avi"), {kWidth, kHeight, kPeriod});
      ASSERT_TRUE(writer) << MessageOf(writer);
      (*writer)->Discard();
    }
    EXPECT_EQ(Entries(dir), std::vector<std::string>{name});
    auto writer = writers::VideoWriter::Open(path, {kWidth, kHeight, kPeriod});
    ASSERT_TRUE(writer) << MessageOf(writer);
    host::Status written = (*writer)->Write(Frame(1));
    ASSERT_TRUE(written) << MessageOf(written);
    host::Status closed = (*writer)->Close();
    ASSERT_TRUE(closed) << MessageOf(closed);
    EXPECT_NE(ReadFile(path), "the file before");
    EXPECT_EQ(Entries(dir), std::vector<std::string>{name});
  }
}

TEST(VideoFileFinishing, AFrameThatDoesNotFitLeavesAFinishedFileOfTheFramesBefore) {
  if (!HaveProgram("ffprobe")) GTEST_SKIP() << "ffprobe is needed to read the files";
  constexpr rlim_t kLimit = 300 * 1024;  // room for a few frames of 50 KB
  for (const char* name : {"full.avi", "full.nut"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    std::string path = dir.File(name);
    int written = WithFileSizeLimit(kLimit, [&] {
      auto writer = writers::VideoWriter::Open(path, {kWidth, kHeight, kPeriod});
      if (!writer) return kChildFailed;
      int n = 0;
      host::Status last;
      while (n < 100 && (last = (*writer)->Write(Frame(n)))) ++n;
      bool refused = MessageOf(last).find("File too large") != std::string::npos;
      return refused && (*writer)->FramesWritten() == static_cast<std::uint64_t>(n) && (*writer)->Close()
                 ? n
                 : kChildFailed;
    });
    ASSERT_GT(written, 0);
    ASSERT_NE(written, kChildFailed) << "a frame was not refused for the limit, or the file not finished";
    EXPECT_EQ(Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                    "-of default=nw=1:nk=1 '" +
                    path + "'"),
              std::to_string(written) + "\n");
    // A duration read from the file (NUT counts to the start of the last frame, AVI to its end).
    std::string duration = Shell("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + path + "'");
    double seconds = std::strtod(duration.c_str(), nullptr);
    EXPECT_GE(seconds, (written - 1) * kPeriod / 1e6 - 0.001) << duration;
    EXPECT_LE(seconds, written * kPeriod / 1e6 + 0.001) << duration;
    EXPECT_EQ(Entries(dir), std::vector<std::string>{name});
  }
}

}  // namespace
