// orvcap capture allocates nothing per frame: a run of twice the frames makes no more heap
// allocations, counted in every library (libav's among them), than a run of the frames once, to
// AVI (the default: a file, a device, a pipe) and MOV. (NUT's muxer allocates for the sync point
// it writes before every frame as large as these, and an encoder for the packets it makes.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "allocations/allocation_counter.h"
#include "client/capture_session.h"
#include "progress_line.h"
#include "support/platform_scope.h"
#include "support/temp_dir.h"
#include "tool.h"

namespace {

// An output stream into room taken before the count begins: what the tool prints allocates
// nothing, whatever its length (past the room, text is dropped).
class FixedText : public std::streambuf {
 public:
  static constexpr std::size_t kRoom = 1 << 16;
  FixedText() { text_.reserve(kRoom); }
  const std::string& Text() const { return text_; }

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof() && text_.size() < kRoom) text_.push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }

 private:
  std::string text_;
};

// A named pipe the tool writes into and a thread that reads everything from it into one buffer,
// as a player at the other end would. The thread has started before the constructor returns and
// ends only in the destructor, so that what the C library and a sanitizer allocate for a thread's
// start and end falls outside a count taken between the two.
class PipeReader {
 public:
  explicit PipeReader(const std::string& path) : path_(path) {
    ok_ = ::mkfifo(path.c_str(), 0600) == 0;
    if (!ok_) return;
    std::promise<void> started;
    std::future<void> running = started.get_future();
    reader_ = std::thread([this, &started] {
      started.set_value();
      Drain();
    });
    running.wait();
  }
  ~PipeReader() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    releasedSignal_.notify_one();
    if (reader_.joinable()) reader_.join();
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  bool Ok() const { return ok_; }

 private:
  void Drain() {
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      while (::read(fd, buffer_.data(), buffer_.size()) > 0) {
      }
      ::close(fd);
    }
    std::unique_lock lock(mutex_);
    releasedSignal_.wait(lock, [this] { return released_; });
  }
  std::string path_;
  bool ok_ = false;
  std::array<char, 1 << 16> buffer_{};
  std::mutex mutex_;
  std::condition_variable releasedSignal_;
  bool released_ = false;
  std::thread reader_;
};

// What a run may allocate beyond the run before without a frame's doing: the C library grows its
// list of exit functions a block at a time as the modules each run loads register theirs, and a
// run may be the one that takes the next block. An allocation per frame adds kFrames.
constexpr std::size_t kRunNoise = 2;
constexpr int kFrames = 40;

class CaptureAllocationTest : public ::testing::Test {
 protected:
  // The allocations one capture of `frames` frames makes, from its command line to its exit.
  std::size_t CaptureAllocations(const std::vector<std::string>& output, int frames, const std::string& size) {
    std::vector<std::string> args = {"--registry", folder_.File("allocations.reg"),
                                     "--driver",   std::string(ORVCAP_BIN_DIR) + "/orvcap.drv",
                                     "capture",    "--fast",
                                     "--frames",   std::to_string(frames),
                                     "--size",     size};
    args.insert(args.end(), output.begin(), output.end());
    FixedText outText, errText;
    std::ostream out(&outText), err(&errText);
    orvcap_test::AllocationCount count;
    int status = tool::RunTool(args, out, err);
    count.Stop();
    EXPECT_EQ(status, tool::kExitOk) << errText.Text();
    return count.Count();
  }
  orvcap_test::PlatformScope platform_;  // first: made before and undone after every other member
  orvcap_test::TempDir folder_;
};

TEST_F(CaptureAllocationTest, TwiceTheFramesMakeNoMoreAllocations) {
  struct Case {
    const char* name;
    std::vector<std::string> output;  // the -o and what else says how the frames are stored
    const char* size;
  };
  const Case cases[] = {
      {"AVI, the default", {"-o", folder_.File("a.avi")}, "176x144"},
      {"AVI, rows padded", {"-o", folder_.File("odd.avi")}, "175x144"},
      {"AVI, full size", {"-o", folder_.File("full.avi")}, "640x480"},
      {"AVI to a device", {"-o", "/dev/null", "--format", "avi"}, "176x144"},
      {"MOV", {"-o", folder_.File("a.mov")}, "176x144"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureAllocations(c.output, kFrames, c.size);  // what a first run sets up once for the process
    const std::size_t once = CaptureAllocations(c.output, kFrames, c.size);
    const std::size_t twice = CaptureAllocations(c.output, 2 * kFrames, c.size);
    EXPECT_GT(once, 0u) << "the count counts nothing";
    EXPECT_LE(twice, once + kRunNoise) << "allocations per frame: " << (static_cast<double>(twice) - once) / kFrames;
  }
}

// NUT, the container a pipe takes, keeps an entry for each sync point it writes, which for frames
// this size is every frame: what the tool adds per frame on a pipe is what it adds beyond that,
// as the same capture into a file shows it.
TEST_F(CaptureAllocationTest, NutIntoAPipeAllocatesNoMorePerFrameThanIntoAFile) {
  int runs = 0;
  auto run = [&](int frames, bool pipe) {
    const std::string path = folder_.File("nut-" + std::to_string(++runs) + ".nut");
    if (!pipe) return CaptureAllocations({"-o", path}, frames, "176x144");
    PipeReader reader(path);
    EXPECT_TRUE(reader.Ok());
    return reader.Ok() ? CaptureAllocations({"-o", path}, frames, "176x144") : 0;
  };
  run(kFrames, true);
  run(kFrames, false);
  const std::size_t pipeOnce = run(kFrames, true), pipeTwice = run(2 * kFrames, true);
  const std::size_t fileOnce = run(kFrames, false), fileTwice = run(2 * kFrames, false);
  EXPECT_GT(pipeOnce, 0u) << "the count counts nothing";
  const double pipePerFrame = (static_cast<double>(pipeTwice) - pipeOnce) / kFrames;
  const double filePerFrame = (static_cast<double>(fileTwice) - fileOnce) / kFrames;
  EXPECT_LE(pipePerFrame, filePerFrame + static_cast<double>(kRunNoise) / kFrames)
      << "a pipe: " << pipePerFrame << " allocations per frame, a file: " << filePerFrame;
}

TEST(ProgressLineAllocations, DrawingTheLineOnATerminalAllocatesNothing) {
  constexpr int kDraws = 100;
  std::chrono::steady_clock::time_point now{};
  FixedText text;
  std::ostream err(&text);
  tool::ProgressLine line(err, true, true, [&] { return now; });
  line.Show({0, 1000, 0, 0, 0});  // the first line, drawn as the capture starts
  orvcap_test::AllocationCount count;
  for (int frame = 1; frame <= kDraws; ++frame) {
    now += tool::ProgressLine::kInterval;
    line.Show({static_cast<std::uint64_t>(frame) * 10, 1000, static_cast<std::uint32_t>(frame) * 666,
               static_cast<std::uint64_t>(frame), static_cast<std::uint64_t>(frame) << 20});
  }
  count.Stop();
  EXPECT_EQ(count.Count(), 0u);
  EXPECT_NE(text.Text().find("frame 1000/1000 (100%)"), std::string::npos) << "the lines were not drawn";
}

// What a client asks of a running stream, as often as it likes (the capture's progress line asks
// at every draw): the stream time and the frames skipped.
TEST(StreamQueryAllocations, AskingTheStreamTimeAndTheSkipsAllocatesNothing) {
  constexpr int kQueries = 100;
  orvcap_test::PlatformScope platform;
  orvcap_test::TempDir folder;
  FixedText outText, errText;
  std::ostream out(&outText), err(&errText);
  client::Context context{{}, out, err};
  context.global.registry = folder.File("queries.reg");
  context.global.driver = std::string(ORVCAP_BIN_DIR) + "/orvcap.drv";
  client::CaptureOptions options;
  options.fast = true;
  client::CaptureSession session;
  host::Status started = session.Start(context, options);
  ASSERT_TRUE(started) << started.error().Message();
  auto buffer = vfw::FrameBuffer::Allocate(session.Format().biSizeImage);
  ASSERT_TRUE(buffer);
  auto stream = session.VideoIn().InitStream(66667, [](const vfw::StreamEvent&) {});
  ASSERT_TRUE(stream) << stream.error().Message();
  ASSERT_TRUE((*stream)->AddBuffer(**buffer));
  ASSERT_TRUE((*stream)->Start());
  ASSERT_TRUE((*stream)->GetPosition());  // what the first query sets up
  ASSERT_TRUE((*stream)->GetError());
  bool answered = true;
  // The queries' own allocations: those of this thread, which asks them. The stream's other
  // threads (the frame events) run meanwhile and are not the queries'.
  const std::uint64_t before = orvcap_test::AllocationsOnThisThread();
  for (int i = 0; i < kQueries; ++i) answered = (*stream)->GetPosition() && (*stream)->GetError() && answered;
  const std::uint64_t made = orvcap_test::AllocationsOnThisThread() - before;
  EXPECT_TRUE(answered);
  EXPECT_EQ(made, 0u);
  EXPECT_TRUE((*stream)->Stop());
  EXPECT_TRUE((*stream)->Reset());
  EXPECT_TRUE((*stream)->Fini());
}

}  // namespace
