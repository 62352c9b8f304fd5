// A video file takes its path's place only when it is finished, and a frame that does not fit
// leaves the frames before it in a file that still reads back whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/message_of.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "writers/image_writer.h"
#include "writers/video_writer.h"

namespace {

using orvcap_test::HaveProgram;
using orvcap_test::MessageOf;
using orvcap_test::ReadFile;
using orvcap_test::Shell;
using orvcap_test::TempDir;
using orvcap_test::WriteFile;

constexpr int kWidth = 176, kHeight = 144;
constexpr writers::FrameRate kRate{25, 1};
constexpr double kPeriodSeconds = 0.04;
constexpr int kChildFailed = 255;

std::vector<std::uint8_t> Frame(int n) {
  return std::vector<std::uint8_t>(client::DibStride(kWidth) * kHeight, static_cast<std::uint8_t>(n));
}

std::vector<std::string> Entries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A video of one frame written to `path` and closed; the first step that failed, if any.
host::Status WriteVideoOfOneFrame(const std::string& path) {
  auto writer = writers::VideoWriter::Open(path, {kWidth, kHeight, kRate});
  if (!writer) return writer.error();
  if (host::Status written = (*writer)->Write(Frame(1)); !written) return written;
  return (*writer)->Close();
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
      auto writer = writers::VideoWriter::Open(path, {kWidth, kHeight, kRate});
      ASSERT_TRUE(writer) << MessageOf(writer);
      host::Status written = (*writer)->Write(Frame(1));
      ASSERT_TRUE(written) << MessageOf(written);
    }
    EXPECT_EQ(ReadFile(path), "the file before");
    EXPECT_EQ(Entries(dir), std::vector<std::string>{name});
    {
      auto writer = writers::VideoWriter::Open(dir.File("new.avi"), {kWidth, kHeight, kRate});
      ASSERT_TRUE(writer) << MessageOf(writer);
      (*writer)->Discard();
    }
    EXPECT_EQ(Entries(dir), std::vector<std::string>{name});
    host::Status written = WriteVideoOfOneFrame(path);
    ASSERT_TRUE(written) << MessageOf(written);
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
      auto writer = writers::VideoWriter::Open(path, {kWidth, kHeight, kRate});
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
    EXPECT_GE(seconds, (written - 1) * kPeriodSeconds - 0.001) << duration;
    EXPECT_LE(seconds, written * kPeriodSeconds + 0.001) << duration;
    EXPECT_EQ(Entries(dir), std::vector<std::string>{name});
  }
}

// Where a file's top-level units end by the sizes they give, walked from its start: RIFF chunks
// (AVI), ISO boxes (MOV, MP4) or EBML elements (Matroska); -1 where a size cannot be followed.
std::int64_t RiffEnd(const std::string& bytes) {
  std::int64_t at = 0;
  while (at + 8 <= static_cast<std::int64_t>(bytes.size())) {
    std::uint32_t size = 0;
    for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<std::uint8_t>(bytes[at + 4 + i]);
    at += 8 + size + (size & 1);
  }
  return at;
}

std::int64_t BoxEnd(const std::string& bytes) {
  auto big = [&](std::int64_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return v;
  };
  std::int64_t at = 0;
  while (at + 8 <= static_cast<std::int64_t>(bytes.size())) {
    std::uint64_t size = big(at, 4);
    if (size == 1) size = big(at + 8, 8);  // a 64-bit size follows the type
    if (size < 8) return -1;               // 0: "to the end", which tells nothing
    at += static_cast<std::int64_t>(size);
  }
  return at;
}

std::int64_t EbmlEnd(const std::string& bytes) {
  // A variable-length number's length is told by its first byte's leading zeros.
  auto length = [&](std::int64_t at) {
    const auto first = static_cast<std::uint8_t>(bytes[at]);
    int n = 1;
    while (n <= 8 && (first & (0x80 >> (n - 1))) == 0) ++n;
    return n;
  };
  std::int64_t at = 0;
  while (at < static_cast<std::int64_t>(bytes.size())) {
    at += length(at);  // the element's id
    const int n = length(at);
    if (n > 8 || at + n > static_cast<std::int64_t>(bytes.size())) return -1;
    std::uint64_t size = static_cast<std::uint8_t>(bytes[at]) & (0xFF >> n);
    bool unknown = size == (0xFFu >> n);
    for (int i = 1; i < n; ++i) {
      size = size << 8 | static_cast<std::uint8_t>(bytes[at + i]);
      unknown = unknown && static_cast<std::uint8_t>(bytes[at + i]) == 0xFF;
    }
    if (unknown) return -1;
    at += n + static_cast<std::int64_t>(size);
  }
  return at;
}

// The room kept on the disk as a file grows goes at its end: a finished file ends where its
// container's own sizes say it does.
TEST(VideoFileFinishing, AFinishedFileEndsWhereItsContainerSaysItDoes) {
  struct Case {
    const char* name;
    writers::VideoEncoding encoding;
    std::int64_t (*end)(const std::string&);
  };
  const Case cases[] = {
      {"sized.avi", {}, RiffEnd},
      {"sized.mov", {}, BoxEnd},
      {"sized.mp4", {"", "mpeg4", {}}, BoxEnd},
      {"sized.mkv", {"", "ffv1", {}}, EbmlEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File(c.name);
    auto writer = writers::VideoWriter::Open(path, {kWidth, kHeight, kRate}, c.encoding);
    ASSERT_TRUE(writer) << MessageOf(writer);
    for (int n = 0; n < 5; ++n) {
      host::Status written = (*writer)->Write(Frame(n));
      ASSERT_TRUE(written) << MessageOf(written);
    }
    host::Status closed = (*writer)->Close();
    ASSERT_TRUE(closed) << MessageOf(closed);
    const std::string bytes = ReadFile(path);
    EXPECT_EQ(c.end(bytes), static_cast<std::int64_t>(bytes.size()));
  }
}

// A file replaced keeps its permissions; a new one takes the umask's.
TEST(VideoFileFinishing, AReplacedFileKeepsItsMode) {
  const mode_t umask = ::umask(022);
  ::umask(umask);
  struct Case {
    const char* name;
    mode_t before;  // 0: no file before
    mode_t after;
  };
  const Case cases[] = {
      {"private.avi", 0600, 0600},   {"shared.nut", 0664, 0664},  {"odd.avi", 0751, 0751},
      {"new.avi", 0, 0666 & ~umask}, {"private.png", 0600, 0600}, {"private.bmp", 0640, 0640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File(c.name);
    if (c.before != 0) {
      WriteFile(path, "the file before");
      ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
    }
    const std::string name = c.name;
    if (name.ends_with(".png") || name.ends_with(".bmp")) {
      host::Status written = writers::WriteImage(path, kWidth, kHeight, Frame(1));
      ASSERT_TRUE(written) << MessageOf(written);
    } else {
      host::Status written = WriteVideoOfOneFrame(path);
      ASSERT_TRUE(written) << MessageOf(written);
    }
    ASSERT_NE(ReadFile(path), "the file before");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.after) << std::oct << (st.st_mode & 07777);
  }
}

}  // namespace
