// The tool's own AVI writer against the libavformat writer: the same frames written through both
// make the same bytes; and which writer a capture's file is given to.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/dib_stride.h"
#include "support/message_of.h"
#include "support/temp_dir.h"
#include "writers/avi_file.h"
#include "writers/video_files.h"
#include "writers/video_writer.h"

namespace {

using orvcap_test::MessageOf;
using orvcap_test::ReadFile;
using orvcap_test::TempDir;

// A DIB whose every pixel of frame `n` has a value of its own and whose row padding holds bytes no
// picture holds, so that a row moved, turned or padded otherwise shows in the bytes.
std::vector<std::uint8_t> NumberedDib(int width, int height, int n) {
  const std::size_t stride = client::DibStride(width);
  const int rows = std::abs(height);
  std::vector<std::uint8_t> dib(stride * rows, 0xA5);
  for (int line = 0; line < rows; ++line) {
    for (int x = 0; x < width; ++x) {
      const auto p = static_cast<std::uint16_t>((n * 7919 + line * 131 + x * 17) & 0x7FFF);
      dib[stride * line + 2 * x] = static_cast<std::uint8_t>(p);
      dib[stride * line + 2 * x + 1] = static_cast<std::uint8_t>(p >> 8);
    }
  }
  return dib;
}

// Where two files' bytes first differ, or "" when they are the same.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  if (at == a.size() && at == b.size()) return "";
  return "differ at byte " + std::to_string(at) + " of " + std::to_string(a.size()) + " and " +
         std::to_string(b.size());
}

using Times = std::vector<std::optional<std::uint32_t>>;

// The frames given to `writer`, frame n captured at times[n]; false at the first that fails.
bool WriteFrames(writers::VideoOutput* own, writers::VideoWriter* libav, int width, int height, const Times& times) {
  for (std::size_t n = 0; n < times.size(); ++n) {
    const std::vector<std::uint8_t> dib = NumberedDib(width, height, static_cast<int>(n));
    host::Status written = own != nullptr ? own->Write(dib, times[n]) : libav->Write(dib, times[n]);
    EXPECT_TRUE(written) << "frame " << n << ": " << MessageOf(written);
    if (!written) return false;
  }
  return true;
}

Times Untimed(int frames) { return Times(static_cast<std::size_t>(frames)); }

TEST(OwnAviWriter, WritesTheBytesTheLibavformatWriterWritesForTheSameFrames) {
  struct Case {
    const char* name;
    int width, height;
    writers::FrameRate rate;
    Times times;
  };
  const writers::FrameRate ntsc{30000, 1001};
  const Case cases[] = {
      {"no frame", 176, 144, {15, 1}, {}},
      {"one frame", 176, 144, {15, 1}, {1000}},
      {"twelve frames without times", 176, 144, {15, 1}, Untimed(12)},
      {"gaps of one and two periods", 176, 144, {25, 1}, {1000, 1040, 1120, 1240, 1280}},
      {"times that round onto the frame before", 176, 144, {25, 1}, {500, 510, 520, 600}},
      {"times halfway between two periods", 176, 144, {25, 1}, {0, 60, 100, 180}},
      {"the capture clock wrapping", 176, 144, {25, 1}, {0xFFFFFFC0u, 0xFFFFFFE8u, 0x10u, 0x38u}},
      {"rows padded, NTSC's rate", 175, 143, ntsc, {0, 33, 67, 100, 167}},
      {"NTSC's rate, a gap of a period", 176, 144, ntsc, {0, 33, 100, 133, 167, 234}},
      {"half NTSC's rate", 176, 144, {15000, 1001}, {0, 67, 133, 267}},
      {"12.5 frames a second", 176, 144, {25, 2}, {0, 80, 240, 320}},
      {"top-down rows", 176, -144, {25, 1}, Untimed(3)},
      {"top-down rows padded", 175, -143, {25, 1}, Untimed(3)},
      {"full size", 640, 480, ntsc, {10, 43, 77}},
      {"one pixel at 1000 frames a second", 1, 1, {1000, 1}, {0, 1, 2, 5}},
      {"a frame every ten seconds", 320, 240, {1, 10}, {0, 10000, 30000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const writers::VideoFormat format{c.width, c.height, c.rate};
    auto libav = writers::VideoWriter::Open(dir.File("libav.avi"), format);
    ASSERT_TRUE(libav) << MessageOf(libav);
    auto own = writers::AviFile::Open(dir.File("own.avi"), format);
    ASSERT_TRUE(own) << MessageOf(own);
    ASSERT_TRUE(WriteFrames(nullptr, libav->get(), c.width, c.height, c.times));
    ASSERT_TRUE(WriteFrames(own->get(), nullptr, c.width, c.height, c.times));
    EXPECT_EQ((*own)->FramesInFile(), (*libav)->FramesInFile());
    EXPECT_EQ((*own)->LastCapturedInFile(), (*libav)->LastCapturedInFile());
    host::Status closedLibav = (*libav)->Close();
    ASSERT_TRUE(closedLibav) << MessageOf(closedLibav);
    host::Status closedOwn = (*own)->Close();
    ASSERT_TRUE(closedOwn) << MessageOf(closedOwn);
    const std::string expected = ReadFile(dir.File("libav.avi"));
    ASSERT_GT(expected.size(), 0u);
    EXPECT_EQ(FirstDifference(ReadFile(dir.File("own.avi")), expected), "");
  }
}

// A pipe cannot be sought in: both writers refuse it in the same words before writing anything.
TEST(OwnAviWriter, RefusesAPipeAsTheLibavformatWriterDoes) {
  TempDir dir;
  const writers::VideoFormat format{176, 144, {25, 1}};
  std::vector<std::string> messages;
  for (const char* name : {"libav.avi", "own.avi"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.File(name);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::string read = "not read";
    std::thread reader([&] { read = ReadFile(path); });
    if (std::string(name) == "own.avi") {
      messages.push_back(MessageOf(writers::AviFile::Open(path, format)));
    } else {
      messages.push_back(MessageOf(writers::VideoWriter::Open(path, format)));
    }
    reader.join();
    EXPECT_EQ(read, "");
    EXPECT_EQ(messages.back().rfind("cannot write " + path + ": avi must seek back in its file", 0), 0u)
        << messages.back();
  }
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].substr(messages[1].find(": avi")), messages[0].substr(messages[0].find(": avi")));
}

// A file that could pass the 1 GiB of one RIFF, and a rate counted on another time base, go to
// the libavformat writer; so does every other container and codec, and standard output.
TEST(OwnAviWriter, TakesOnlyTheFilesItWritesAsTheLibavformatWriterDoes) {
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  const std::uint64_t fullFrame = client::DibStride(640) * 480;
  struct Case {
    const char* name;
    std::string path;
    writers::VideoEncoding encoding;
    writers::VideoFormat format;
    writers::FrameBudget budget;
    bool own;
  };
  const Case cases[] = {
      {"a rawvideo AVI", "x.avi", {}, {176, 144, {15, 1}}, {75, 75 * 77}, true},
      {"a name in capitals", "X.AVI", {}, {176, 144, {15, 1}}, {75, 75 * 77}, true},
      {"rawvideo named", "x.avi", {"", "rawvideo", {}}, {176, 144, {15, 1}}, {75, 75}, true},
      {"avi named for another name", "x.mkv", {"avi", "", {}}, {176, 144, {15, 1}}, {75, 75}, true},
      {"1000 frames a second", "x.avi", {}, {176, 144, {1000, 1}}, {75, 75}, true},
      {"up to 1 GiB", "x.avi", {}, {640, 480, {25, 1}}, {(kGiB - 8192) / fullFrame, (kGiB - 8192) / fullFrame}, true},
      {"past 1 GiB", "x.avi", {}, {640, 480, {25, 1}}, {kGiB / fullFrame + 1, kGiB / fullFrame + 1}, false},
      {"gaps that could pass 1 GiB", "x.avi", {}, {640, 480, {25, 1}}, {kGiB / fullFrame - 10, kGiB / 8}, false},
      {"over 1000 frames a second", "x.avi", {}, {176, 144, {1001, 1}}, {75, 75}, false},
      {"an encoder", "x.avi", {"", "ffv1", {}}, {176, 144, {15, 1}}, {75, 75}, false},
      {"another container", "x.avi", {"nut", "", {}}, {176, 144, {15, 1}}, {75, 75}, false},
      {"another name", "x.nut", {}, {176, 144, {15, 1}}, {75, 75}, false},
      {"a name without an extension", "capture", {}, {176, 144, {15, 1}}, {75, 75}, false},
      {"standard output", "-", {}, {176, 144, {15, 1}}, {75, 75}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = c.path == "-" ? c.path : dir.File(c.path);
    EXPECT_EQ(writers::OwnAviCovers(path, c.encoding) && writers::AviFile::Holds(c.format, c.budget), c.own);
    if (c.path == "-") continue;  // the test's standard output is no place for a video
    auto file = writers::OpenVideoFile(path, c.format, c.encoding, c.budget);
    ASSERT_TRUE(file) << MessageOf(file);
    EXPECT_EQ(dynamic_cast<writers::AviFile*>(file->get()) != nullptr, c.own);
    (*file)->Discard();
  }
}

}  // namespace
