// The tool with a file on an input: fast captures that give the same bytes every run, starting
// at the file's first picture; bad files refused before the driver loads; the end of the file
// warned about; the summary's counts; info naming the file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/test_media.h"
#include "tool.h"
#include "tool_runner.h"

namespace {

using orvcap_test::HaveProgram;
using orvcap_test::Shell;

class FileSourceVerbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg makes the test media and reads the captures";
    registry_ = dir_.File("registry.reg");
  }
  int Tool(std::vector<std::string> args, const std::string& driver = orvcap_test::kBuiltDriver) {
    return orvcap_test::RunToolWith(orvcap_test::RegistryAndDriver(registry_, driver), std::move(args), out_, err_);
  }
  // The number the counting clip's picture carries in the first frame of a 640 x 480 capture.
  int FirstCode(const std::string& path) {
    std::string rgb = Shell("ffmpeg -v error -i '" + path + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    if (rgb.size() < 640u * 480 * 3) return -1;
    int code = 0;
    for (int bit = 0; bit < orvcap_test::kCodeBits; ++bit) {
      std::size_t x = (2 * bit + 1) * 640 / (2 * orvcap_test::kCodeBits);
      if (static_cast<unsigned char>(rgb[(240 * 640 + x) * 3 + 1]) > 128) code |= 1 << bit;
    }
    return code;
  }
  static bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
  }

  orvcap_test::TempDir dir_;
  std::string registry_, out_, err_;
};

TEST_F(FileSourceVerbTest, FastCapturesOfAFileGiveTheSameBytesEveryRunFromItsFirstPicture) {
  std::string clip = dir_.File("count.mkv");
  // At 25 frames per second both fields of a frame carry the same picture, whichever field a
  // line of the PAL capture comes from.
  ASSERT_TRUE(orvcap_test::MakeCountingClip(clip, 320, 240, "25", 50));
  std::vector<std::string> captures;
  for (const char* name : {"first.avi", "second.avi"}) {
    std::string path = dir_.File(name);
    ASSERT_EQ(Tool({"--source", "composite=file:" + clip, "capture", "-o", path, "--frames", "20", "--standard", "pal",
                    "--size", "640x480", "--fast"}),
              tool::kExitOk)
        << err_;
    EXPECT_NE(out_.find("file on composite: 0 fields repeated (decoding behind real time), 0 pictures damaged"),
              std::string::npos)
        << out_;
    EXPECT_EQ(err_.find("warning"), std::string::npos) << err_;
    EXPECT_EQ(FirstCode(path), 0);
    captures.push_back(orvcap_test::ReadFile(path));
  }
  ASSERT_GT(captures[0].size(), 20u * 640 * 480 * 2);
  EXPECT_TRUE(captures[0] == captures[1]) << "two runs differ";
}

TEST_F(FileSourceVerbTest, TheEndOfTheFileIsWarnedAboutUnlessItLoops) {
  std::string clip = dir_.File("short.mp4");
  ASSERT_TRUE(orvcap_test::MakeMedia(clip, "-f lavfi -i testsrc2=s=160x120:r=25", "-frames:v 10 -c:v mpeg4"));
  for (bool loop : {false, true}) {
    std::string word = "composite=file:" + clip + (loop ? ":loop" : "");
    ASSERT_EQ(Tool({"--source", word, "capture", "-o", dir_.File("end.avi"), "--frames", "15", "--standard", "pal",
                    "--fast"}),
              tool::kExitOk)
        << err_;
    bool warned = err_.find("warning: the file on the composite input has ended") != std::string::npos;
    EXPECT_EQ(warned, !loop) << err_;
  }
}

struct BadWords {
  const char* name;
  std::vector<std::string> (*words)(const orvcap_test::TempDir& dir);
  const char* reason;
};

class RefusedFiles : public FileSourceVerbTest, public ::testing::WithParamInterface<BadWords> {};

TEST_P(RefusedFiles, BeforeTheDriverLoadsWithOneLineAndNothingWritten) {
  const BadWords& c = GetParam();
  std::vector<std::string> args = c.words(dir_);
  std::string output = dir_.File("never.avi");
  for (std::string a : {"capture", "-o", output.c_str(), "--frames", "2", "--fast"}) args.push_back(a);
  // A driver that does not exist: a refusal that came after loading it would name the driver.
  EXPECT_EQ(Tool(args, dir_.File("no-such.drv")), tool::kExitError);
  EXPECT_EQ(err_.rfind("orvcap: cannot play ", 0), 0u) << err_;
  EXPECT_NE(err_.find(c.reason), std::string::npos) << err_;
  EXPECT_EQ(err_.find('\n'), err_.size() - 1) << err_;
  EXPECT_FALSE(Exists(output));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedFiles,
    ::testing::Values(BadWords{"Missing",
                               [](const orvcap_test::TempDir& dir) {
                                 return std::vector<std::string>{"--source", "composite=file:" + dir.File("gone.mp4")};
                               },
                               "gone.mp4: No such file or directory"},
                      BadWords{"InABoardFile",
                               [](const orvcap_test::TempDir& dir) {
                                 orvcap_test::WriteFile(dir.File("board.txt"),
                                                        "source svideo=file:" + dir.File("gone.mkv") + ":ntsc\n");
                                 return std::vector<std::string>{"--board", dir.File("board.txt")};
                               },
                               "gone.mkv: No such file or directory"},
                      BadWords{"TooLarge",
                               [](const orvcap_test::TempDir& dir) {
                                 orvcap_test::MakeMedia(dir.File("wide.png"),
                                                        "-f lavfi -i color=c=gray:s=8193x16,format=gray",
                                                        "-frames:v 1");
                                 return std::vector<std::string>{"--source", "composite=file:" + dir.File("wide.png")};
                               },
                               "wide.png: its picture is 8193 x 16, over the limit of 8192 x 8192"},
                      BadWords{"NoPicture",
                               [](const orvcap_test::TempDir& dir) {
                                 orvcap_test::WriteFile(dir.File("text.png"), "this is not a picture\n");
                                 return std::vector<std::string>{"--source", "composite=file:" + dir.File("text.png")};
                               },
                               "text.png: "}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(FileSourceVerbTest, InfoNamesTheFileAndTheStandardItsRateChose) {
  std::string clip = dir_.File("ntsc.mkv");
  ASSERT_TRUE(orvcap_test::MakeMedia(clip, "-f lavfi -i testsrc2=s=160x120:r=30000/1001", "-frames:v 3 -c:v ffv1"));
  ASSERT_EQ(Tool({"--source", "svideo=file:" + clip + ":loop", "info"}), tool::kExitOk) << err_;
  EXPECT_NE(out_.find("input svideo: file " + clip + ":ntsc:loop\n"), std::string::npos) << out_;
}

// A source word as info shows it back: a file's name may hold colons anywhere, a name relative to
// the current folder as much as any (the library would take what comes before the first colon for
// a protocol), and only the words at the end that name options are options.
TEST_F(FileSourceVerbTest, InfoShowsTheWordsOfASourceWhoseFileNameHoldsColons) {
  for (const char* name : {"a:b.mkv", "pal:loop.mkv"}) {
    ASSERT_TRUE(
        orvcap_test::MakeMedia(dir_.File(name), "-f lavfi -i testsrc2=s=160x120:r=25", "-frames:v 3 -c:v ffv1"));
  }
  char* previous = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
  struct Case {
    const char* word;
    const char* shown;
  };
  const Case cases[] = {
      {"a:b.mkv", "a:b.mkv:pal"},
      {"a:b.mkv:ntsc:fit=stretch", "a:b.mkv:ntsc:fit=stretch"},
      {"a:b.mkv:fit=stretch:loop", "a:b.mkv:pal:loop:fit=stretch"},
      {"a:b.mkv:fit=aspect", "a:b.mkv:pal"},
      {"pal:loop.mkv", "pal:loop.mkv:pal"},
      {"pal:loop.mkv:loop:ntsc", "pal:loop.mkv:ntsc:loop"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tool({"--source", std::string("composite=file:") + c.word, "info"}), tool::kExitOk)
        << c.word << ": " << err_;
    EXPECT_NE(out_.find(std::string("input composite: file ") + c.shown + "\n"), std::string::npos)
        << c.word << ": " << out_;
  }
  EXPECT_EQ(Tool({"--source", "composite=file:a:b.mkv", "capture", "-o", "played.avi", "--frames", "2", "--fast"}),
            tool::kExitOk)
      << err_;
  EXPECT_TRUE(Exists(dir_.File("played.avi")));
  EXPECT_EQ(chdir(previous), 0);
  std::free(previous);
}

}  // namespace

// A last word after the path that is no option, where the path without it names a file and the
// path with it names none, is a misspelt option: a usage error naming the options, from the real
// tool. A file whose name holds the word still plays, and a file missing either way is one that
// cannot be played.
TEST_F(FileSourceVerbTest, AMisspeltOptionAfterAFileIsRefusedWithTheOptionsTheParserTakes) {
  const std::string clip = dir_.File("clip.mkv");
  ASSERT_TRUE(orvcap_test::MakeMedia(clip, "-f lavfi -i testsrc2=s=160x120:r=25", "-frames:v 3 -c:v ffv1"));
  std::filesystem::copy_file(clip, dir_.File("clip.mkv:secam:named"));
  orvcap_test::WriteFile(dir_.File("board.txt"), "source svideo=file:" + clip + ":fit=strech\n");
  const std::string options = " (pal, ntsc, loop, fit=stretch, fit=aspect)";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string text;  // the one line on stderr, or a part of the output
  };
  const Case cases[] = {
      {{"--source", "composite=file:" + clip + ":secam", "info"},
       tool::kExitUsage,
       "orvcap: bad --source 'composite=file:" + clip + ":secam': unknown file option secam" + options +
           " (try --help)\n"},
      {{"info", "--source", "composite=file:" + clip + ":secam:loop"},
       tool::kExitUsage,
       "orvcap: bad --source 'composite=file:" + clip + ":secam:loop': unknown file option secam" + options +
           " (try --help)\n"},
      {{"--board", dir_.File("board.txt"), "info"},
       tool::kExitError,
       "orvcap: " + dir_.File("board.txt") + ":1: bad --source 'svideo=file:" + clip +
           ":fit=strech': unknown file option fit=strech" + options + "\n"},
      {{"--source", "composite=file:" + dir_.File("gone.mkv") + ":secam", "info"},
       tool::kExitError,
       "orvcap: cannot play " + dir_.File("gone.mkv") + ":secam: No such file or directory\n"},
      {{"--source", "composite=file:" + dir_.File("clip.mkv:secam:named"), "info"},
       tool::kExitOk,
       "input composite: file " + dir_.File("clip.mkv:secam:named") + ":pal\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::string out, err;
    EXPECT_EQ(orvcap_test::RunToolProcessWith(dir_.Path().string(), orvcap_test::RegistryAndDriver(registry_), c.args,
                                              {}, std::chrono::seconds(60), out, err),
              c.status)
        << err;
    if (c.status == tool::kExitOk) {
      EXPECT_NE(out.find(c.text), std::string::npos) << out;
    } else {
      EXPECT_EQ(err, c.text);
    }
  }
}
