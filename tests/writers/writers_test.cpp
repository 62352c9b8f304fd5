// The file writers, read back by real outside readers: ffprobe and ffmpeg for video files and
// for the single-frame images.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <thread>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/message_of.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "writers/image_writer.h"
#include "writers/video_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 176, kHeight = 144;
constexpr std::uint16_t kRed = 0x7C00, kBlue = 0x001F;

// A bottom-up DIB whose upper half (as seen) is red and lower half blue; frame `n` marks its
// left column green for n rows from the top, so frames differ.
std::vector<std::uint8_t> Pattern(int n) {
  std::size_t stride = client::DibStride(kWidth);
  std::vector<std::uint8_t> dib(stride * kHeight);
  for (int row = 0; row < kHeight; ++row) {  // row 0 is the top of the picture
    int line = kHeight - 1 - row;            // stored bottom-up
    for (int x = 0; x < kWidth; ++x) {
      std::uint16_t p = row < kHeight / 2 ? kRed : kBlue;
      if (x == 0 && row < n) p = 0x03E0;
      dib[stride * line + 2 * x] = static_cast<std::uint8_t>(p);
      dib[stride * line + 2 * x + 1] = static_cast<std::uint8_t>(p >> 8);
    }
  }
  return dib;
}

using orvcap_test::MessageOf;
using orvcap_test::Shell;

// The first frame of a file as 8-bit RGB, top row first, decoded by ffmpeg.
std::vector<std::uint8_t> DecodeFirstFrame(const std::string& path) {
  std::string raw = Shell("ffmpeg -v error -i '" + path + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
  return {raw.begin(), raw.end()};
}

class WritersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("orvcap-writers-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string File(const std::string& name) { return (dir_ / name).string(); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
};

// What the calling thread writes to stderr while `run` runs.
template <class Fn>
std::string Stderr(Fn run) {
  std::fflush(stderr);
  std::FILE* capture = std::tmpfile();
  int saved = ::dup(STDERR_FILENO);
  ::dup2(::fileno(capture), STDERR_FILENO);
  run();
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::rewind(capture);
  std::string text;
  for (int c; (c = std::fgetc(capture)) != EOF;) text += static_cast<char>(c);
  std::fclose(capture);
  return text;
}

// WriteImage in a child process whose files may grow to `limit` bytes only, as on a full disk:
// the child's error, or "" when it succeeded.
std::string WriteImageWithin(rlim_t limit, const std::string& path) {
  int pipe[2];
  if (::pipe(pipe) != 0) return "no pipe";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    rlimit rl{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    std::string error = MessageOf(writers::WriteImage(path, kWidth, kHeight, Pattern(0)));
    if (::write(pipe[1], error.data(), error.size()) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string error;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) error.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? error : "the child failed";
}

void ExpectRightWayUp(const std::vector<std::uint8_t>& rgb) {
  ASSERT_EQ(rgb.size(), std::size_t{3} * kWidth * kHeight);
  auto at = [&](int x, int y) { return &rgb[3 * (static_cast<std::size_t>(y) * kWidth + x)]; };
  EXPECT_GT(at(kWidth - 1, 0)[0], 200);  // top right: red
  EXPECT_LT(at(kWidth - 1, 0)[2], 50);
  EXPECT_GT(at(kWidth - 1, kHeight - 1)[2], 200);  // bottom right: blue
  EXPECT_LT(at(kWidth - 1, kHeight - 1)[0], 50);
}

TEST_F(WritersTest, VideoFilesCarrySizeFrameCountAndRateAndShowThePictureUpright) {
  for (const char* name : {"capture.avi", "capture.nut", "capture"}) {
    SCOPED_TRACE(name);
    std::string path = File(name);
    auto writer = writers::VideoWriter::Open(path, {kWidth, kHeight, {30000, 1001}});
    ASSERT_TRUE(writer) << MessageOf(writer);
    for (int n = 0; n < 12; ++n) {
      host::Status written = (*writer)->Write(Pattern(n));
      ASSERT_TRUE(written) << MessageOf(written);
    }
    host::Status closed = (*writer)->Close();
    ASSERT_TRUE(closed) << MessageOf(closed);
    std::string probe = Shell(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,pix_fmt,width,height,nb_read_frames,r_frame_rate:format=format_name "
        "-of default=nw=1 '" +
        path + "'");
    EXPECT_NE(probe.find("codec_name=rawvideo"), std::string::npos) << probe;
    EXPECT_NE(probe.find("width=176"), std::string::npos) << probe;
    EXPECT_NE(probe.find("height=144"), std::string::npos) << probe;
    EXPECT_NE(probe.find("nb_read_frames=12"), std::string::npos) << probe;
    EXPECT_NE(probe.find("r_frame_rate=30000/1001"), std::string::npos) << probe;
    if (std::string(name) != "capture.nut") {
      EXPECT_NE(probe.find("format_name=avi"), std::string::npos) << probe;
    }
    ExpectRightWayUp(DecodeFirstFrame(path));
  }
}

// A DIB of `width` x `height` (positive: rows bottom-up) whose every pixel of frame `n` has a value
// of its own, and whose row padding is filled with bytes no picture holds, so that a row read from
// the wrong place, the wrong way up or with its padding shows in the decoded pixels.
std::vector<std::uint8_t> NumberedDib(int width, int height, int n) {
  const std::size_t stride = client::DibStride(width);
  const int rows = std::abs(height);
  std::vector<std::uint8_t> dib(stride * rows, 0xFF);
  for (int row = 0; row < rows; ++row) {  // row 0 is the top of the picture
    const int line = height > 0 ? rows - 1 - row : row;
    for (int x = 0; x < width; ++x) {
      const auto p = static_cast<std::uint16_t>((n * 7919 + row * 131 + x * 17) & 0x7FFF);
      dib[stride * line + 2 * x] = static_cast<std::uint8_t>(p);
      dib[stride * line + 2 * x + 1] = static_cast<std::uint8_t>(p >> 8);
    }
  }
  return dib;
}

// The picture of a DIB as a reader shows it: unpadded RGB555 rows, the top row first.
std::string PictureOf(const std::vector<std::uint8_t>& dib, int width, int height) {
  const std::size_t stride = client::DibStride(width), row = 2 * static_cast<std::size_t>(width);
  const int rows = std::abs(height);
  std::string picture;
  for (int y = 0; y < rows; ++y) {
    const std::size_t line = height > 0 ? rows - 1 - y : y;
    picture.append(reinterpret_cast<const char*>(dib.data() + stride * line), row);
  }
  return picture;
}

TEST_F(WritersTest, EveryContainerShowsEachFrameAsTheDibGivenPixelForPixel) {
  constexpr int kFrames = 5;
  struct Size {
    int width, height;
  };
  // Rows bottom-up as the driver gives them and top-down, without and with row padding.
  const Size sizes[] = {{176, 144}, {175, 143}, {176, -144}, {175, -143}};
  for (const char* name : {"exact.avi", "exact.nut", "exact.mov"}) {
    for (Size size : sizes) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(size.width) + "x" + std::to_string(size.height));
      const std::string path = File(name);
      std::string expected;
      {
        auto writer = writers::VideoWriter::Open(path, {size.width, size.height, {25, 1}});
        ASSERT_TRUE(writer) << MessageOf(writer);
        for (int n = 0; n < kFrames; ++n) {
          std::vector<std::uint8_t> dib = NumberedDib(size.width, size.height, n);
          expected += PictureOf(dib, size.width, size.height);
          host::Status written = (*writer)->Write(dib);
          ASSERT_TRUE(written) << MessageOf(written);
        }
        host::Status closed = (*writer)->Close();
        ASSERT_TRUE(closed) << MessageOf(closed);
      }
      const std::string decoded =
          Shell("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb555le - 2>/dev/null");
      ASSERT_EQ(decoded.size(), expected.size());
      const std::size_t frameBytes = expected.size() / kFrames;
      for (int n = 0; n < kFrames; ++n) {
        EXPECT_TRUE(decoded.compare(n * frameBytes, frameBytes, expected, n * frameBytes, frameBytes) == 0)
            << "frame " << n;
      }
    }
  }
}

// The ids of the chunks an AVI file holds at its top level and in its movi list, in order, each
// found at the end of the one before by the size it gives; "?" ends a walk that finds no chunk
// where a size leads. A list of unknown size (a stream, 0xFFFFFFFF) runs to the end of the file.
std::vector<std::string> AviChunks(const std::string& avi) {
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(avi[at]) | static_cast<std::uint8_t>(avi[at + 1]) << 8 |
                                      static_cast<std::uint8_t>(avi[at + 2]) << 16 |
                                      static_cast<std::uint8_t>(avi[at + 3]) << 24);
  };
  auto printable = [](const std::string& id) {
    return std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  };
  std::vector<std::string> ids;
  std::function<void(std::size_t, std::size_t)> walk = [&](std::size_t at, std::size_t end) {
    while (at + 8 <= end) {
      std::string id = avi.substr(at, 4);
      if (!printable(id)) {
        ids.push_back("?");
        return;
      }
      const std::uint32_t size = u32(at + 4);
      const std::size_t next = size == 0xFFFFFFFF ? end : at + 8 + size + (size & 1);
      if (id == "LIST" && at + 12 <= end) {
        id += " " + avi.substr(at + 8, 4);
        ids.push_back(id);
        if (id == "LIST movi") walk(at + 12, std::min(next, end));
      } else {
        ids.push_back(id);
      }
      at = next;
    }
  };
  if (avi.size() >= 12 && avi.compare(0, 4, "RIFF") == 0) walk(12, avi.size());
  return ids;
}

// The video chunks of an AVI file's movi list that hold no picture.
long EmptyAviChunks(const std::string& avi) {
  constexpr std::size_t kChunkHeader = 8;
  std::size_t at = avi.find("movi");
  if (at == std::string::npos) return -1;
  long empty = 0;
  for (at += 4; at + kChunkHeader <= avi.size() && avi.compare(at, 4, "00dc") == 0;) {
    std::uint32_t size = 0;
    std::memcpy(&size, avi.data() + at + 4, sizeof size);
    if (size == 0) ++empty;
    at += kChunkHeader + size + (size & 1);
  }
  return empty;
}

TEST_F(WritersTest, AnAviHoldsItsHeaderEveryFrameAndItsIndexWhereTheSizesLead) {
  constexpr int kFrames = 6;
  for (int width : {176, 175}) {
    SCOPED_TRACE(width);
    const std::string path = File("chunks-" + std::to_string(width) + ".avi");
    {
      auto writer = writers::VideoWriter::Open(path, {width, kHeight, {25, 1}});
      ASSERT_TRUE(writer) << MessageOf(writer);
      for (int n = 0; n < kFrames; ++n) {
        host::Status written = (*writer)->Write(NumberedDib(width, kHeight, n));
        ASSERT_TRUE(written) << MessageOf(written);
      }
      host::Status closed = (*writer)->Close();
      ASSERT_TRUE(closed) << MessageOf(closed);
    }
    const std::vector<std::string> ids = AviChunks(orvcap_test::ReadFile(path));
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids.front(), "LIST hdrl");
    auto movi = std::find(ids.begin(), ids.end(), "LIST movi");
    ASSERT_NE(movi, ids.end()) << "no movi list where the header's sizes lead";
    std::vector<std::string> expected(kFrames, "00dc");
    expected.push_back("idx1");
    EXPECT_EQ(std::vector<std::string>(movi + 1, ids.end()), expected);
  }
}

// A frame's time is its capture time, on the grid of the file's rate: a frame the capture skipped
// is a period without a picture, in AVI an empty chunk. At NTSC's rate the capture times are whole
// milliseconds of periods of 1001/30 ms.
TEST_F(WritersTest, AFrameTheCaptureSkippedIsAGapInTheFramesTimes) {
  struct Case {
    writers::FrameRate rate;
    std::vector<std::uint32_t> captured;
  };
  const std::vector<long> expected = {0, 1, 3, 6, 7};  // 1 and 2 periods skipped
  const Case cases[] = {
      {{25, 1}, {1000, 1040, 1120, 1240, 1280}},
      {{30000, 1001}, {1000, 1033, 1100, 1200, 1234}},
      {{15000, 1001}, {500, 567, 700, 900, 967}},
      {{15, 1}, {40, 107, 240, 440, 507}},
  };
  for (const Case& c : cases) {
    for (const char* name : {"gaps.avi", "gaps.nut", "gaps.mkv"}) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(c.rate.num) + "/" + std::to_string(c.rate.den));
      const std::string path = File(name);
      const writers::VideoEncoding encoding =
          std::string(name) == "gaps.mkv" ? writers::VideoEncoding{"", "ffv1", {}} : writers::VideoEncoding{};
      {
        auto writer = writers::VideoWriter::Open(path, {kWidth, kHeight, c.rate}, encoding);
        ASSERT_TRUE(writer) << MessageOf(writer);
        for (std::size_t n = 0; n < c.captured.size(); ++n) {
          host::Status written = (*writer)->Write(Pattern(static_cast<int>(n)), c.captured[n]);
          ASSERT_TRUE(written) << MessageOf(written);
        }
        host::Status closed = (*writer)->Close();
        ASSERT_TRUE(closed) << MessageOf(closed);
      }
      // The packets' times in periods, as ffprobe reads them in seconds.
      std::istringstream seconds(
          Shell("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 '" + path + "'"));
      std::vector<long> periods;
      for (double t; seconds >> t;) periods.push_back(std::lround(t * c.rate.num / c.rate.den));
      EXPECT_EQ(periods, expected);
      const std::string rate = std::to_string(c.rate.num) + "/" + std::to_string(c.rate.den);
      EXPECT_EQ(
          Shell("ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 '" + path + "'"),
          rate + "\n");
      if (std::string(name) == "gaps.avi") {
        const std::vector<std::string> ids = AviChunks(orvcap_test::ReadFile(path));
        auto movi = std::find(ids.begin(), ids.end(), "LIST movi");
        ASSERT_NE(movi, ids.end());
        EXPECT_EQ(std::count(movi + 1, ids.end(), "00dc"), 8) << "a chunk a period, 3 of them empty";
        EXPECT_EQ(EmptyAviChunks(orvcap_test::ReadFile(path)), 3);
      }
    }
  }
}

// A pipe cannot be sought in: a container that fills in its header once the frames are in is
// refused before anything is written, and one that streams goes through.
TEST_F(WritersTest, APipeTakesTheContainersThatStreamAndRefusesTheOthers) {
  struct Case {
    const char* name;
    writers::VideoEncoding encoding;
    bool refused;
  };
  const Case cases[] = {
      {"pipe.avi", {}, true},
      {"pipe.mov", {}, true},
      {"pipe.nut", {}, false},
      {"pipe.mkv", {"", "ffv1", {}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = File(c.name);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::string read;
    std::thread reader([&] { read = orvcap_test::ReadFile(path); });
    {
      auto writer = writers::VideoWriter::Open(path, {kWidth, kHeight, {25, 1}}, c.encoding);
      if (c.refused) {
        EXPECT_FALSE(writer);
        const std::string container = std::string(c.name).substr(5);
        EXPECT_EQ(MessageOf(writer), "cannot write " + path + ": " + container +
                                         " must seek back in its file, which a stream cannot; give --format nut, "
                                         "matroska or mpegts");
      } else {
        ASSERT_TRUE(writer) << MessageOf(writer);
        for (int n = 0; n < 3; ++n) {
          host::Status written = (*writer)->Write(Pattern(n));
          ASSERT_TRUE(written) << MessageOf(written);
        }
        host::Status closed = (*writer)->Close();
        ASSERT_TRUE(closed) << MessageOf(closed);
      }
    }
    reader.join();
    if (c.refused) {
      EXPECT_EQ(read, "");
    } else {
      const std::string copy = File(std::string("read-") + c.name);
      orvcap_test::WriteFile(copy, read);
      EXPECT_EQ(Shell("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 '" + copy + "'"),
                "3\n");
    }
  }
}

TEST_F(WritersTest, AShortFrameIsRefused) {
  auto writer = writers::VideoWriter::Open(File("short.avi"), {kWidth, kHeight, {25, 1}});
  ASSERT_TRUE(writer) << MessageOf(writer);
  std::vector<std::uint8_t> frame = Pattern(0);
  frame.pop_back();
  host::Status written = (*writer)->Write(frame);
  EXPECT_FALSE(written);
  EXPECT_NE(MessageOf(written).find("shorter"), std::string::npos);
  EXPECT_EQ((*writer)->FramesWritten(), 0u);
  EXPECT_FALSE(writers::VideoWriter::Open(File("none.avi"), {kWidth, kHeight, {0, 1}}));
  auto missing = writers::VideoWriter::Open("/nonexistent/dir/x.avi", {kWidth, kHeight, {25, 1}});
  EXPECT_FALSE(missing);
  EXPECT_NE(MessageOf(missing).find("cannot write"), std::string::npos);
}

TEST_F(WritersTest, SingleFramesAsBmpAndPngReadBackUpright) {
  for (const char* name : {"frame.bmp", "frame.png", "FRAME.PNG"}) {
    SCOPED_TRACE(name);
    host::Status written = writers::WriteImage(File(name), kWidth, kHeight, Pattern(0));
    ASSERT_TRUE(written) << MessageOf(written);
    std::string probe =
        Shell("ffprobe -v error -show_entries stream=width,height -of default=nw=1 '" + File(name) + "'");
    EXPECT_NE(probe.find("width=176"), std::string::npos) << probe;
    EXPECT_NE(probe.find("height=144"), std::string::npos) << probe;
    ExpectRightWayUp(DecodeFirstFrame(File(name)));
  }
  host::Status jpeg = writers::WriteImage(File("frame.jpg"), kWidth, kHeight, Pattern(0));
  EXPECT_FALSE(jpeg);
  EXPECT_NE(MessageOf(jpeg).find(".bmp"), std::string::npos);
  EXPECT_FALSE(writers::WriteImage(File("frame.png"), kWidth, kHeight, std::vector<std::uint8_t>(100)));
}

TEST_F(WritersTest, AnImageThatCannotBeWrittenWholeLeavesNothingAndSaysWhy) {
  constexpr rlim_t kRoomForAHeader = 64;  // below either image of a 176 x 144 frame
  orvcap_test::WriteFile(File("old.bmp"), "the picture before");
  for (const char* name : {"new.bmp", "new.png", "old.bmp"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(WriteImageWithin(kRoomForAHeader, File(name)), "cannot write " + File(name) + ": File too large");
    EXPECT_EQ(Names(), std::vector<std::string>{"old.bmp"});  // no part of a file, no temporary
    EXPECT_EQ(orvcap_test::ReadFile(File("old.bmp")), "the picture before");
  }
  EXPECT_EQ(WriteImageWithin(RLIM_INFINITY, File("old.bmp")), "");
  EXPECT_EQ(Shell("ffprobe -v error -show_entries stream=width -of csv=p=0 '" + File("old.bmp") + "'"), "176\n");

  // Through a link the file it names is written, and the link stays.
  fs::create_symlink(File("old.bmp"), File("link.bmp"));
  host::Status written = writers::WriteImage(File("link.bmp"), kWidth, kHeight, Pattern(1));
  ASSERT_TRUE(written) << MessageOf(written);
  EXPECT_TRUE(fs::is_symlink(File("link.bmp")));
  EXPECT_EQ(Names(), (std::vector<std::string>{"link.bmp", "old.bmp"}));
  // A device is written in place, and its failure is told.
  fs::create_symlink("/dev/full", File("full.png"));
  EXPECT_EQ(MessageOf(writers::WriteImage(File("full.png"), kWidth, kHeight, Pattern(0))),
            "cannot write " + File("full.png") + ": No space left on device");
  EXPECT_EQ(MessageOf(writers::WriteImage(File("missing/x.png"), kWidth, kHeight, Pattern(0))),
            "cannot write " + File("missing/x.png") + ": No such file or directory");
}

TEST_F(WritersTest, AContainerThatRefusesTheStreamSaysSoInOneLineAndLeavesNoFile) {
  orvcap_test::WriteFile(File("old.mkv"), "the video before");
  struct Case {
    const char* name;
    const char* reason;  // what the message must tell
  };
  const Case cases[] = {
      {"x.mp4", "Could not find tag for codec rawvideo"},
      {"x.mkv", "Raw RGB is not supported Natively in Matroska"},
      {"old.mkv", "Raw RGB is not supported Natively in Matroska"},
      {"x.png", "not a video file"},  // a picture sequence, a file a frame
      {"x.jpg", "not a video file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    bool opened = true;
    std::string logged = Stderr([&] {
      auto writer = writers::VideoWriter::Open(File(c.name), {kWidth, kHeight, {25, 1}});
      opened = writer.ok();
      error = MessageOf(writer);
    });
    EXPECT_FALSE(opened);
    EXPECT_EQ(logged, "");  // the library's own log stays off the terminal
    EXPECT_EQ(error.rfind("cannot write " + File(c.name) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(Names(), std::vector<std::string>{"old.mkv"});
    EXPECT_EQ(orvcap_test::ReadFile(File("old.mkv")), "the video before");
  }
}

}  // namespace
